import { beforeEach, describe, expect, it, vi } from "vitest";

const host = vi.hoisted(() => ({ present: false }));
vi.mock("../documents/hostBridge", () => ({
  get hostPresent() {
    return host.present;
  },
  invokeHost: vi.fn(async () => null),
}));
vi.mock("../documents/openFlows", () => ({ openLocalPdf: vi.fn(async () => false) }));
const history = vi.hoisted(() => ({ written: null as Promise<void> | null }));
vi.mock("../documents/historyStore", () => ({
  HistoryStore: { whenWritten: () => history.written ?? Promise.resolve() },
}));

import { invokeHost } from "../documents/hostBridge";
import { openLocalPdf } from "../documents/openFlows";
import { WindowStore } from "../workspace/windowStore";
import { answerReaderAction } from "./readerRequests";
import { UiStore } from "./uiStore";

const open = (n: number) => Array.from({ length: n }, () => WindowStore.openWindow({ type: "reader" }));

beforeEach(() => {
  vi.clearAllMocks();
  host.present = false;
  WindowStore.clearAllWindows();
  UiStore.closeHistoryPanel();
  UiStore.closeAboutDialog();
});

describe("answerReaderAction", () => {
  it("closes the asking window, or every window", () => {
    const [a, b, c] = open(3);
    answerReaderAction(b, "close");
    expect(WindowStore.windows.map((w) => w.id)).toEqual([a, c]);
    answerReaderAction(a, "close-all");
    expect(WindowStore.windows).toEqual([]);
  });

  it("quits through the host once the history's writes are done, and as a web page closes every window instead", async () => {
    open(2);
    host.present = true;
    let written!: () => void;
    history.written = new Promise<void>((resolve) => (written = resolve));
    answerReaderAction("any", "quit");
    await Promise.resolve();
    expect(invokeHost).not.toHaveBeenCalled();
    written();
    await vi.waitFor(() => expect(invokeHost).toHaveBeenCalledWith("close_window", { label: "main" }));
    expect(WindowStore.windows).toHaveLength(2);
    host.present = false;
    answerReaderAction("any", "quit");
    await vi.waitFor(() => expect(WindowStore.windows).toHaveLength(0));
  });

  it("quits after 2 s when the history's writes do not finish", async () => {
    vi.useFakeTimers();
    host.present = true;
    history.written = new Promise<void>(() => {});
    answerReaderAction("any", "quit");
    await vi.advanceTimersByTimeAsync(1990);
    expect(invokeHost).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(20);
    expect(invokeHost).toHaveBeenCalledWith("close_window", { label: "main" });
    vi.useRealTimers();
    history.written = null;
  });

  it("opens the chooser and the application's panels", () => {
    answerReaderAction("w", "open-file");
    answerReaderAction("w", "history");
    answerReaderAction("w", "about");
    expect(openLocalPdf).toHaveBeenCalledTimes(1);
    expect(UiStore.state).toEqual({ historyPanelOpen: true, aboutDialogOpen: true });
  });
});
