import { describe, expect, it } from "vitest";
import {
  aboutTagline,
  contactLinks,
  mailAddress,
  platformName,
  privacyAddress,
  webAddress,
} from "./aboutDetails";

describe("the About dialog's platform", () => {
  it.each([
    [
      "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15",
      "Linux",
    ],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/120.0", "Windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15", "macOS"],
    ["Mozilla/5.0 (Linux; Android 14) AppleWebKit/537.36", "Android"],
    ["", null],
  ])("names %j as %j", (agent, name) => {
    expect(platformName(agent)).toBe(name);
  });

  it("names the platform in the tagline, and leaves it out when unknown", () => {
    expect(aboutTagline("(X11; Linux x86_64)")).toBe("Linux 桌面软件 · 本地离线阅读 · 免费使用");
    expect(aboutTagline("")).toBe("桌面软件 · 本地离线阅读 · 免费使用");
  });
});

describe("the About dialog's contact addresses", () => {
  it("shows no link without configured addresses", () => {
    expect(contactLinks({})).toEqual([]);
    expect(privacyAddress({ VITE_PAGEWICK_PRIVACY_URL: "" })).toBeNull();
  });

  it.each([
    ["https://pagewick.norvath.net/", "https://pagewick.norvath.net/"],
    [" https://norvath.net/pagewick ", "https://norvath.net/pagewick"],
    ["https://www.example.com/pagewick", null],
    ["https://docs.example.org/", null],
    ["http://norvath.net/", null],
    ["javascript:alert(1)", null],
    ["https://user:pw@norvath.net/", null],
    ["norvath.net", null],
  ])("takes the web address %j as %j", (value, href) => {
    expect(webAddress(value)).toBe(href);
  });

  it.each([
    ["help@norvath.net", "help@norvath.net"],
    ["mailto:help@norvath.net", "help@norvath.net"],
    ["feedback@example.org", null],
    ["help@norvath.net?cc=x@y.z", null],
    ["not an address", null],
  ])("takes the mail address %j as %j", (value, text) => {
    expect(mailAddress(value)).toBe(text);
  });

  it("lists the configured links in a fixed order with readable texts", () => {
    expect(
      contactLinks({
        VITE_PAGEWICK_CHANGES_URL: "https://norvath.net/pagewick/changes",
        VITE_PAGEWICK_FEEDBACK_EMAIL: "help@norvath.net",
        VITE_PAGEWICK_HOMEPAGE_URL: "https://norvath.net/",
      }),
    ).toEqual([
      { label: "项目主页", text: "norvath.net", url: "https://norvath.net/" },
      { label: "问题反馈", text: "help@norvath.net", url: "mailto:help@norvath.net" },
      {
        label: "更新说明",
        text: "norvath.net/pagewick/changes",
        url: "https://norvath.net/pagewick/changes",
      },
    ]);
  });
});
