// The built interface as a page: it loads cleanly, the theme is in force and the page itself never
// scrolls, whatever the application root puts in it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { collectPageErrors, useBrowser } from "./harness";

const suite = useBrowser("dist");

async function openPage(width: number, height: number): Promise<{ page: Page; errors: string[] }> {
  const page = await suite.browser.newPage({ viewport: { width, height } });
  const errors = collectPageErrors(page);
  await page.goto(suite.server.url + "/", { waitUntil: "load" });
  await page.waitForFunction(() => document.querySelector("#app")?.hasChildNodes() === true);
  return { page, errors };
}

describe("the interface page", () => {
  it("loads without console errors and with its icon", async () => {
    const { page, errors } = await openPage(1280, 800);
    const icon = await page.evaluate(async () => {
      const link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
      const fetched = async (url: string) => {
        const res = await fetch(url);
        return [res.status, res.headers.get("content-type"), (await res.text()).includes("<svg")];
      };
      return { linked: await fetched(link?.href ?? "/missing"), fixed: await fetched("/app-icon.svg") };
    });
    const svg = [200, "image/svg+xml", true];
    expect(icon).toEqual({ linked: svg, fixed: svg });
    // give late failures (modules, styles, the icon) a moment to surface
    await page.waitForTimeout(300);
    expect(errors).toEqual([]);
    await page.close();
  });

  it("applies the theme's variables and base page rules", async () => {
    const { page } = await openPage(1280, 800);
    const look = await page.evaluate(() => {
      const root = getComputedStyle(document.documentElement);
      const body = getComputedStyle(document.body);
      const probe = document.createElement("div");
      document.body.appendChild(probe);
      const boxSizing = getComputedStyle(probe).boxSizing;
      probe.remove();
      return {
        desktopBg: root.getPropertyValue("--desktop-bg").trim(),
        accent: root.getPropertyValue("--accent").trim(),
        taskbarH: root.getPropertyValue("--taskbar-h").trim(),
        zDialog: root.getPropertyValue("--z-dialog").trim(),
        tocBg: root.getPropertyValue("--toc-bg").trim(),
        colorScheme: root.colorScheme,
        htmlOverflow: root.overflow,
        bodyOverflow: body.overflow,
        bodyBg: body.backgroundColor,
        bodyMargin: body.margin,
        bodyFontSize: body.fontSize,
        bodyColor: body.color,
        bodyFont: body.fontFamily,
        userSelect: body.userSelect,
        cursor: body.cursor,
        boxSizing,
        appHeight: document.getElementById("app")?.getBoundingClientRect().height,
      };
    });
    expect(look).toEqual({
      desktopBg: "linear-gradient(160deg, #0f5fbe 0%, #2b9cd8 45%, #6fc6e8 100%)",
      accent: "#0067c0",
      taskbarH: "46px",
      zDialog: "2200",
      tocBg: "",
      colorScheme: "light",
      htmlOverflow: "hidden",
      bodyOverflow: "hidden",
      bodyBg: "rgb(0, 0, 0)",
      bodyMargin: "0px",
      bodyFontSize: "13px",
      bodyColor: "rgb(48, 48, 48)",
      bodyFont: expect.stringMatching(/^"Segoe UI", "Microsoft YaHei UI"/),
      userSelect: "none",
      cursor: "default",
      boxSizing: "border-box",
      appHeight: 800,
    });
    await page.close();
  });

  it.each([
    [1280, 800],
    [640, 420],
  ])("never scrolls the page itself at %i×%i, even with content larger than the window", async (w, h) => {
    const { page, errors } = await openPage(w, h);
    await page.evaluate(() => {
      const tall = document.createElement("div");
      tall.style.cssText = "width: 4000px; height: 5000px; background: #fff";
      document.body.appendChild(tall);
    });
    await page.mouse.move(w / 2, h / 2);
    await page.mouse.wheel(300, 1200);
    await page.keyboard.press("PageDown");
    await page.keyboard.press("End");
    await page.waitForTimeout(200);
    const state = await page.evaluate(() => ({
      x: window.scrollX,
      y: window.scrollY,
      rootTop: document.documentElement.scrollTop,
      bodyTop: document.body.scrollTop,
      // a page scroll bar would take room from the viewport
      barWidth: window.innerWidth - document.documentElement.clientWidth,
      barHeight: window.innerHeight - document.documentElement.clientHeight,
    }));
    expect(state).toEqual({ x: 0, y: 0, rootTop: 0, bodyTop: 0, barWidth: 0, barHeight: 0 });
    expect(errors).toEqual([]);
    await page.close();
  });
});
