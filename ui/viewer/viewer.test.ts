import { afterEach, describe, expect, it, vi } from "vitest";
import type { PreviewInstance, RenderContext, ViewerPlugin } from "./types";
import { cleanZoom, createViewer } from "./viewer";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

/** A plugin whose renders the test settles by hand. */
function manualPlugin() {
  const renders: Array<{ context: RenderContext; done: ReturnType<typeof deferred<PreviewInstance>> }> = [];
  const plugin: ViewerPlugin = {
    name: "manual",
    match: (file) => file.extension === "doc",
    render(context) {
      const done = deferred<PreviewInstance>();
      renders.push({ context, done });
      return done.promise;
    },
  };
  return { plugin, renders };
}

function instance(label: string, log: string[]): PreviewInstance {
  return {
    destroy: () => log.push(`destroy ${label}`),
    goToPage: (page) => page > 0,
  };
}

let container: HTMLElement;
afterEach(() => container?.remove());

function mount() {
  container = document.createElement("div");
  container.id = "viewer-box";
  container.innerHTML = "<p>old</p>";
  document.body.append(container);
  return container;
}

describe("createViewer", () => {
  it("builds the view structure and shows loading until the plugin yields", async () => {
    mount();
    const { plugin, renders } = manualPlugin();
    const onLoad = vi.fn();
    const viewer = createViewer({
      container: "#viewer-box",
      file: "https://x.test/a.doc",
      plugins: [plugin],
      onLoad,
    });
    expect(container.classList.contains("ofv-root")).toBe(true);
    expect(container.classList.contains("ofv-theme-light")).toBe(true);
    const status = container.querySelector<HTMLElement>(".ofv-host > .ofv-status")!;
    expect(status.getAttribute("role")).toBe("status");
    expect(container.querySelector(".ofv-host > .ofv-viewport")).not.toBeNull();
    await flush();
    expect(status.hidden).toBe(false);
    expect(status.textContent).toBe("Loading preview...");
    const log: string[] = [];
    renders[0].done.resolve(instance("a", log));
    await flush();
    expect(status.hidden).toBe(true);
    expect(onLoad).toHaveBeenCalledWith(expect.objectContaining({ name: "a.doc" }));
    expect(viewer.goToPage(2)).toBe(true);
    viewer.destroy();
    expect(log).toEqual(["destroy a"]);
    expect(container.children).toHaveLength(0);
    expect(container.className).toBe("");
    expect(viewer.goToPage(2)).toBe(false);
  });

  it("destroys unseen the instance of a load that a reload superseded", async () => {
    mount();
    const { plugin, renders } = manualPlugin();
    const onLoad = vi.fn();
    const viewer = createViewer({ container, file: "https://x.test/a.doc", plugins: [plugin], onLoad });
    await flush();
    viewer.reload("https://x.test/b.doc");
    await flush();
    expect(renders).toHaveLength(2);
    expect(renders[0].context.signal.aborted).toBe(true);
    const log: string[] = [];
    renders[1].done.resolve(instance("second", log));
    await flush();
    renders[0].done.resolve(instance("first", log));
    await flush();
    expect(log).toEqual(["destroy first"]);
    expect(onLoad).toHaveBeenCalledTimes(1);
    expect(onLoad.mock.calls[0][0].name).toBe("b.doc");
    viewer.destroy();
    expect(log).toEqual(["destroy first", "destroy second"]);
  });

  it("destroys a late instance after destroy and keeps the container empty", async () => {
    mount();
    const { plugin, renders } = manualPlugin();
    const viewer = createViewer({ container, file: "https://x.test/a.doc", plugins: [plugin] });
    await flush();
    viewer.destroy();
    const log: string[] = [];
    renders[0].done.resolve(instance("late", log));
    await flush();
    expect(log).toEqual(["destroy late"]);
    expect(container.childNodes).toHaveLength(0);
    viewer.reload();
    viewer.resize();
    await flush();
    expect(renders).toHaveLength(1);
  });

  it("shows a failed render in the error status and stays usable", async () => {
    mount();
    const { plugin, renders } = manualPlugin();
    const onError = vi.fn();
    const viewer = createViewer({
      container,
      file: "https://x.test/a.doc",
      plugins: [plugin],
      onError,
      locale: "zh-CN",
    });
    await flush();
    renders[0].done.reject("boom");
    await flush();
    const status = container.querySelector<HTMLElement>(".ofv-status")!;
    expect(status.hidden).toBe(false);
    expect(status.classList.contains("ofv-status-error")).toBe(true);
    expect(status.textContent).toBe("boom");
    expect(onError.mock.calls[0][0]).toBeInstanceOf(Error);
    viewer.reload();
    await flush();
    expect(status.classList.contains("ofv-status-error")).toBe(false);
    expect(status.textContent).toBe("正在加载预览...");
    viewer.destroy();
  });

  it("keeps the caller's name override on reload with bytes, but not with a file", async () => {
    mount();
    const names: string[] = [];
    const plugin: ViewerPlugin = {
      name: "names",
      match: () => true,
      render: (context) => {
        names.push(context.file.name);
        return { destroy() {} };
      },
    };
    const viewer = createViewer({
      container,
      file: new Uint8Array([1]),
      fileName: "given.pdf",
      plugins: [plugin],
    });
    await flush();
    viewer.reload(new Uint8Array([2]));
    await flush();
    viewer.reload(new File(["x"], "own.pdf"));
    await flush();
    expect(names).toEqual(["given.pdf", "given.pdf", "own.pdf"]);
    viewer.destroy();
  });

  it("falls back to a card describing a file no plugin accepts", async () => {
    mount();
    const viewer = createViewer({
      container,
      file: new File(["hello"], "notes.txt", { type: "text/plain" }),
      locale: "zh-CN",
      fallback: "download",
    });
    await flush();
    await flush();
    const card = container.querySelector(".ofv-viewport.ofv-center > .ofv-fallback")!;
    expect(card.querySelector("strong")!.textContent).toBe("当前文件可下载后查看");
    const rows = [...card.querySelectorAll(".ofv-fallback-meta dd")].map((dd) => dd.textContent);
    expect(rows).toEqual(["notes.txt", ".txt", "text/plain", "5 B", "本地/内存文件"]);
    const link = card.querySelector<HTMLAnchorElement>("a")!;
    expect(link.textContent).toBe("下载文件");
    expect(link.download).toBe("notes.txt");
    viewer.destroy();
  });

  it("refuses a missing container or file before touching the container", () => {
    expect(() => createViewer({ container: "#nowhere", file: "x" })).toThrow(
      "File viewer container not found: #nowhere",
    );
    mount();
    expect(() => createViewer({ container, file: undefined as unknown as string })).toThrow(
      "File viewer requires either file or files.",
    );
    expect(container.innerHTML).toBe("<p>old</p>");
  });

  it("cleans the zoom option", () => {
    expect([0, -2, Number.NaN, Infinity, "2", 1.5].map((z) => cleanZoom(z))).toEqual([1, 1, 1, 1, 1, 1.5]);
  });
});
