import { describe, expect, it, vi } from "vitest";
import { openExternalLink, type ExternalLinkEnv } from "./externalLink";

function env(hostPresent: boolean, hostAnswer: "ok" | "fail") {
  const calls: string[] = [];
  const e: ExternalLinkEnv = {
    hostPresent,
    openInHost: vi.fn(async (url: string) => {
      calls.push(`host ${url}`);
      if (hostAnswer === "fail") throw new Error("refused");
      return null;
    }),
    navigate: (url) => calls.push(`navigate ${url}`),
    openNewContext: (url, features) => calls.push(`open ${url} ${features}`),
  };
  return { e, calls };
}

describe("openExternalLink", () => {
  it.each([
    ["host succeeds", true, "ok", "https://example.com/", ["host https://example.com/"]],
    [
      "host fails on a mail address",
      true,
      "fail",
      "mailto:hello@example.org",
      ["host mailto:hello@example.org", "navigate mailto:hello@example.org"],
    ],
    [
      "host fails on a web address",
      true,
      "fail",
      "https://example.com/",
      ["host https://example.com/", "open https://example.com/ noopener,noreferrer"],
    ],
    ["no host, mail address", false, "ok", "mailto:a@example.org", ["navigate mailto:a@example.org"]],
    [
      "no host, web address",
      false,
      "ok",
      "https://example.org/x",
      ["open https://example.org/x noopener,noreferrer"],
    ],
  ] as const)("%s", async (_label, host, answer, url, expected) => {
    const { e, calls } = env(host, answer);
    await openExternalLink(url, e);
    expect(calls).toEqual(expected);
  });
});
