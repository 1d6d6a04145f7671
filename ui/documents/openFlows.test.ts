import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AddressStatus, DocumentAddress, HistoryRecord, PickedFile } from "./types";

const env = vi.hoisted(() => ({
  host: true,
  records: new Map<string, unknown>(),
  picks: [] as Array<unknown>,
  statuses: new Map<string, unknown>(),
  readable: new Set<string>(),
  idCounter: 0,
}));

vi.mock("./hostBridge", () => ({
  get hostPresent() {
    return env.host;
  },
  invokeHost: vi.fn(async () => null),
}));

vi.mock("./historyDb", () => ({
  HistoryDb: {
    put: vi.fn(async () => {}),
    create: vi.fn(async (r: object) => ({ added: true, stored: [r] })),
    get: vi.fn(async (id: string) => env.records.get(id)),
    remove: vi.fn(async () => {}),
    getAll: vi.fn(async () => []),
    clear: vi.fn(async () => {}),
    writeChanges: vi.fn(async (changes: { id: string; full: object }[]) =>
      changes.map((c) => ({ id: c.id, ok: true, record: c.full })),
    ),
    onConnection: vi.fn(() => () => {}),
  },
}));

vi.mock("./historyRemovals", async (importActual) => ({
  ...(await importActual<typeof import("./historyRemovals")>()),
  HistoryRemovals: {
    read: vi.fn(async () => ({ removed: new Set(), clearedAt: 0 })),
    noteRemoved: vi.fn(async () => {}),
    unnoteRemoved: vi.fn(async () => {}),
    noteCleared: vi.fn(async () => {}),
    restoreCleared: vi.fn(async () => {}),
  },
}));

vi.mock("./sources", async (importActual) => {
  const actual = await importActual<typeof import("./sources")>();
  return {
    baseName: actual.baseName,
    isPdfName: actual.isPdfName,
    newId: () => `id-${++env.idCounter}`,
    pickPdfFile: vi.fn(async () => env.picks.shift() ?? null),
    hasAddress: (a: DocumentAddress) => (env.host ? Boolean(a.path) : Boolean(a.handle)),
    readAddress: vi.fn(async (a: DocumentAddress) =>
      a.path && env.readable.has(a.path) ? new File(["%PDF"], "x.pdf") : null,
    ),
    checkAddress: vi.fn(async (a: DocumentAddress) => {
      const status = env.statuses.get(a.path ?? "");
      if (status instanceof Error) throw status;
      // Answers arrive in reverse order of the calls, to show the finishing order is what counts.
      await new Promise((r) => setTimeout(r, 50 - Number(/\d+/.exec(a.path ?? "0")?.[0] ?? 0)));
      return (status as AddressStatus | undefined) ?? "ok";
    }),
    readHandleFile: vi.fn(async (h: { getFile(): Promise<File> }) => h.getFile()),
  };
});

import { connectFlowServices, type FlowServices } from "./flowServices";
import { HistoryDb } from "./historyDb";
import { HistoryStore } from "./historyStore";
import { invokeHost } from "./hostBridge";
import { checkAddress, pickPdfFile } from "./sources";
import {
  cleanupStaleHistory,
  openDroppedFile,
  openDroppedPath,
  openLocalPdf,
  RECORD_FIRST_WAIT_MS,
  rememberOpenPaths,
  reopenFromHistory,
} from "./openFlows";

const services = {
  openWindow: vi.fn<FlowServices["openWindow"]>(),
  notify: vi.fn<FlowServices["notify"]>(),
  confirm: vi.fn<FlowServices["confirm"]>(async () => true),
};
const toasts = () => services.notify.mock.calls.map((c) => [c[0], c[1]]);
const openedSessions = () => services.openWindow.mock.calls.map((c) => c[0]);
/** A window mounts once its new record's add is answered, a task or so after the open. */
const windowsMounted = () => new Promise((r) => setTimeout(r, 0));

function record(partial: Partial<HistoryRecord> & { id: string }): HistoryRecord {
  return {
    name: `${partial.id}.pdf`,
    sourceLabel: "",
    sourceKind: "local",
    openedAt: 1,
    lastReadAt: 1,
    ...partial,
  };
}

function picked(name: string, extra: Partial<PickedFile> = {}): PickedFile {
  return { file: new File(["%PDF-1.4"], name), name, size: 8, ...extra };
}

beforeEach(() => {
  vi.clearAllMocks();
  connectFlowServices(services);
  env.host = true;
  env.records.clear();
  env.picks = [];
  env.statuses.clear();
  env.readable.clear();
  HistoryStore.state.items = [];
});

describe("opening", () => {
  it("opens the same host path twice as two windows sharing one untouched record", async () => {
    env.picks = [picked("a.pdf", { path: "/d/a.pdf" }), picked("a.pdf", { path: "/d/a.pdf" })];
    expect(await openLocalPdf()).toBe(true);
    const first = { ...HistoryStore.state.items[0] };
    await new Promise((r) => setTimeout(r, 5));
    expect(await openLocalPdf()).toBe(true);
    expect(HistoryStore.state.items).toHaveLength(1);
    expect(HistoryStore.state.items[0].lastReadAt).toBe(first.lastReadAt);
    expect(first).toMatchObject({ sourceKind: "local", sourceLabel: "/d/a.pdf", path: "/d/a.pdf", size: 8 });
    const sessions = openedSessions();
    expect(sessions.map((s) => s.historyId)).toEqual([first.id, first.id]);
    expect(sessions[0].source).toEqual({ kind: "path", path: "/d/a.pdf", name: "a.pdf" });
    expect(sessions[0].id).not.toBe(sessions[1].id);
  });

  it("gives every handle or in-memory opening its own record", async () => {
    const handle = { getFile: async () => new File(["%PDF"], "h.pdf") };
    env.picks = [picked("h.pdf", { handle }), picked("h.pdf", { handle })];
    await openLocalPdf();
    await openLocalPdf();
    expect(await openDroppedFile(new File(["%PDF"], "dropped.PDF"))).toBe(true);
    expect(await openDroppedFile({ handle })).toBe(true);
    await windowsMounted();
    expect(HistoryStore.state.items.map((r) => r.sourceKind)).toEqual([
      "local",
      "local",
      "fallback",
      "local",
    ]);
    expect(openedSessions().map((s) => s.source.kind)).toEqual(["handle", "handle", "file", "handle"]);
  });

  it("refuses names that are not PDF names and stays silent on a cancelled choice", async () => {
    env.picks = [picked("notes.pdf.txt", { path: "/d/notes.pdf.txt" })];
    expect(await openLocalPdf()).toBe(false);
    expect(await openLocalPdf()).toBe(false);
    expect(openDroppedPath("/d/readme.md")).toBe(false);
    expect(toasts()).toEqual([
      ["仅支持打开 PDF 文档", "warn"],
      ["仅支持打开 PDF 文档", "warn"],
    ]);
    expect(services.openWindow).not.toHaveBeenCalled();
    expect(HistoryStore.state.items).toHaveLength(0);
  });

  it("opens a dropped host path without reading it, reusing its record", async () => {
    HistoryStore.state.items = [record({ id: "h-old", path: "C:\\docs\\r.pdf" })];
    expect(openDroppedPath("C:\\docs\\r.pdf")).toBe(true);
    expect(openDroppedPath("/gone/new.pdf")).toBe(true);
    await windowsMounted();
    const [a, b] = openedSessions();
    expect(a).toMatchObject({
      title: "r.pdf",
      historyId: "h-old",
      source: { kind: "path", path: "C:\\docs\\r.pdf" },
    });
    expect(b.historyId).toBe(HistoryStore.state.items[1].id);
    expect(HistoryStore.state.items[1]).not.toHaveProperty("size");
  });

  it("mounts a window once its new record's add is answered, or after a short wait at most", async () => {
    vi.useFakeTimers();
    let answer: (() => void) | undefined;
    const unanswered = (_r: HistoryRecord, answered?: () => void) => {
      answer = answered;
      return new Promise<never>(() => {});
    };
    vi.mocked(HistoryDb.create).mockImplementationOnce(unanswered).mockImplementationOnce(unanswered);
    try {
      openDroppedPath("/d/slow.pdf");
      await vi.advanceTimersByTimeAsync(RECORD_FIRST_WAIT_MS - 1);
      expect(openedSessions()).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      expect(openedSessions().map((s) => s.title)).toEqual(["slow.pdf"]);

      openDroppedPath("/d/quick.pdf");
      answer?.();
      await vi.advanceTimersByTimeAsync(0);
      expect(openedSessions().map((s) => s.title)).toEqual(["slow.pdf", "quick.pdf"]);
      // a known path's record is stored already: nothing to wait for
      openDroppedPath("/d/quick.pdf");
      await vi.advanceTimersByTimeAsync(0);
      expect(openedSessions()).toHaveLength(3);
      await vi.advanceTimersByTimeAsync(RECORD_FIRST_WAIT_MS);
      expect(openedSessions()).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("reopenFromHistory", () => {
  it("tells about an unknown record", async () => {
    expect(await reopenFromHistory("h-none")).toBe(false);
    expect(toasts()).toEqual([["未找到该历史记录", "warn"]]);
  });

  it("reopens a readable local record by its path", async () => {
    env.records.set("h-1", record({ id: "h-1", name: "book.pdf", path: "/d/book.pdf" }));
    env.readable.add("/d/book.pdf");
    expect(await reopenFromHistory("h-1")).toBe(true);
    expect(openedSessions()[0]).toMatchObject({
      title: "book.pdf",
      historyId: "h-1",
      source: { kind: "path", path: "/d/book.pdf", name: "book.pdf" },
    });
    expect(pickPdfFile).not.toHaveBeenCalled();
  });

  it("relocates a moved local record, storing the new path before testing the name", async () => {
    const stored = record({ id: "h-2", name: "old.pdf", path: "/old/old.pdf", sourceLabel: "old.pdf" });
    env.records.set("h-2", stored);
    HistoryStore.state.items = [{ ...stored }];
    env.picks = [picked("moved.pdf", { path: "/new/moved.pdf" })];
    expect(await reopenFromHistory("h-2")).toBe(true);
    expect(toasts()).toEqual([["“old.pdf”需要重新选择文件位置", "warn"]]);
    expect(HistoryStore.state.items[0]).toMatchObject({
      path: "/new/moved.pdf",
      sourceLabel: "/new/moved.pdf",
      name: "old.pdf",
    });
    expect(openedSessions()[0]).toMatchObject({ title: "moved.pdf", historyId: "h-2" });

    vi.clearAllMocks();
    env.picks = [picked("moved.txt", { path: "/new/moved.txt" })];
    expect(await reopenFromHistory("h-2")).toBe(false);
    expect(HistoryStore.state.items[0].path).toBe("/new/moved.txt");
    expect(toasts().at(-1)).toEqual(["仅支持打开 PDF 文档", "warn"]);
  });

  it("says cancelled when the relocation chooser is dismissed", async () => {
    env.records.set("h-3", record({ id: "h-3", name: "x.pdf" }));
    expect(await reopenFromHistory("h-3")).toBe(false);
    expect(toasts()).toEqual([
      ["“x.pdf”需要重新选择文件位置", "warn"],
      ["已取消", "info"],
    ]);
  });

  it("asks for a local copy of an online record and stays quiet on cancel", async () => {
    env.records.set("h-u", record({ id: "h-u", sourceKind: "url", url: "https://e.org/a.pdf" }));
    expect(await reopenFromHistory("h-u")).toBe(false);
    expect(toasts()).toEqual([["在线文档不再支持，请在本地选择该文件打开", "warn"]]);
    env.picks = [picked("a.pdf", { path: "/d/a.pdf" })];
    expect(await reopenFromHistory("h-u")).toBe(true);
  });

  it.each([
    ["fallback", record({ id: "h-f", name: "mem.pdf", sourceKind: "fallback" })],
    ["url without address", record({ id: "h-f", name: "mem.pdf", sourceKind: "url", url: "" })],
  ])("refuses a %s record without a chooser", async (_label, rec) => {
    env.records.set("h-f", rec);
    expect(await reopenFromHistory("h-f")).toBe(false);
    expect(toasts()).toEqual([["“mem.pdf”无法自动重新打开（无文件权限）", "warn"]]);
    expect(pickPdfFile).not.toHaveBeenCalled();
  });
});

describe("rememberOpenPaths", () => {
  it("sends the local paths newest first, only in the host", async () => {
    HistoryStore.state.items = [
      record({ id: "a", path: "/a.pdf", lastReadAt: 1 }),
      record({ id: "b", path: "/b.pdf", lastReadAt: 3 }),
      record({ id: "c", path: "", lastReadAt: 2 }),
      record({ id: "d", path: "/d.pdf", sourceKind: "fallback", lastReadAt: 4 }),
    ];
    await rememberOpenPaths();
    expect(invokeHost).toHaveBeenCalledWith("remember_open_paths", { paths: ["/b.pdf", "/a.pdf"] });
    vi.mocked(invokeHost).mockClear();
    env.host = false;
    await rememberOpenPaths();
    expect(invokeHost).not.toHaveBeenCalled();
  });

  it("sends nothing without local paths and swallows a failure", async () => {
    HistoryStore.state.items = [record({ id: "u", sourceKind: "url", url: "x" })];
    await rememberOpenPaths();
    expect(invokeHost).not.toHaveBeenCalled();
    HistoryStore.state.items = [record({ id: "a", path: "/a.pdf" })];
    vi.mocked(invokeHost).mockRejectedValueOnce(new Error("denied"));
    await expect(rememberOpenPaths()).resolves.toBeUndefined();
  });
});

describe("cleanupStaleHistory", () => {
  const localRecords = (n: number, gone: (i: number) => boolean) =>
    Array.from({ length: n }, (_, i) => {
      const path = `/f/${i + 1}.pdf`;
      if (gone(i + 1)) env.statuses.set(path, "gone");
      return record({ id: `h-${i + 1}`, name: `${i + 1}.pdf`, path, lastReadAt: 1000 - i });
    });
  const question = () => services.confirm.mock.calls[0]?.[0];

  it("checks only the 20 newest of 25 gone records and sums up past 6 names", async () => {
    HistoryStore.state.items = localRecords(25, () => true);
    await cleanupStaleHistory();
    expect(checkAddress).toHaveBeenCalledTimes(20);
    const lines = question()!.message.split("\n");
    expect(lines).toHaveLength(1 + 6 + 2);
    expect(lines[7]).toBe("… 等 20 个文件");
    expect(question()).toMatchObject({
      title: "发现失效的历史文件",
      okText: "全部清除",
      cancelText: "保留",
      danger: true,
    });
    expect(HistoryStore.state.items.map((r) => r.id)).toEqual(["h-21", "h-22", "h-23", "h-24", "h-25"]);
    expect(toasts()).toEqual([["已清除 20 条失效记录", "info"]]);
  });

  it.each([
    [6, 6, false],
    [7, 6, true],
  ])("with %i gone records lists %i names (summary line: %s)", async (gone, listed, summary) => {
    HistoryStore.state.items = localRecords(10, (i) => i <= gone);
    await cleanupStaleHistory();
    const lines = question()!.message.split("\n");
    expect(lines.filter((l) => l.startsWith("· "))).toHaveLength(listed);
    expect(lines.includes(`… 等 ${gone} 个文件`)).toBe(summary);
    expect(lines[0]).toBe("以下最近打开的文件可能已被移动或删除：");
    expect(lines.at(-1)).toBe("是否将其从阅读历史中清除？");
  });

  it("lists names in the order the checks finish", async () => {
    HistoryStore.state.items = localRecords(3, () => true);
    await cleanupStaleHistory();
    expect(question()!.message.split("\n").slice(1, 4)).toEqual(["· 3.pdf", "· 2.pdf", "· 1.pdf"]);
  });

  it("removes address-less records and announces them when nothing is gone", async () => {
    HistoryStore.state.items = [
      ...localRecords(2, () => false),
      record({ id: "n1" }),
      record({ id: "n2", path: "" }),
      record({ id: "n3" }),
      record({ id: "fb", sourceKind: "fallback" }),
    ];
    env.statuses.set("/f/2.pdf", new Error("bridge down"));
    await cleanupStaleHistory();
    expect(HistoryStore.state.items.map((r) => r.id)).toEqual(["h-1", "h-2", "fb"]);
    expect(toasts()).toEqual([["已清理 3 条无有效地址的阅读记录", "info"]]);
    expect(services.confirm).not.toHaveBeenCalled();
  });

  it("keeps the gone records when declined, and does not announce address-less removals", async () => {
    services.confirm.mockResolvedValueOnce(false);
    HistoryStore.state.items = [...localRecords(2, () => true), record({ id: "n1" })];
    await cleanupStaleHistory();
    expect(HistoryStore.state.items.map((r) => r.id)).toEqual(["h-1", "h-2"]);
    expect(toasts()).toEqual([]);
  });

  it("leaves a history without local records alone", async () => {
    HistoryStore.state.items = [
      record({ id: "f", sourceKind: "fallback" }),
      record({ id: "u", sourceKind: "url" }),
    ];
    await cleanupStaleHistory();
    expect(checkAddress).not.toHaveBeenCalled();
    expect(HistoryStore.state.items).toHaveLength(2);
    expect(toasts()).toEqual([]);
  });
});
