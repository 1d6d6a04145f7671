import { afterEach, describe, expect, it, vi } from "vitest";
import { createReaderSearch, type SearchHost } from "./readerSearch";

/** A host over fixed page texts; `gate` holds the texts back until the test lets them through. */
function fakeHost(texts: readonly string[] | null, gate?: Promise<void>) {
  const shown: number[] = [];
  const host: SearchHost = {
    ensureCompanionDoc: vi.fn(async () => {}),
    pageTexts: vi.fn(async (progress?: (read: number, total: number) => void) => {
      await gate;
      progress?.(1, 3);
      return texts;
    }),
    container: () => null,
    hasViewer: () => false,
    showPage: (page) => shown.push(page),
  };
  return { host, shown };
}

function deferred() {
  let open = () => {};
  const gate = new Promise<void>((resolve) => (open = resolve));
  return { gate, open };
}

afterEach(() => vi.restoreAllMocks());

describe("readerSearch counting", () => {
  it("counts a trimmed query case-insensitively per page and goes to the first hit", async () => {
    const { host, shown } = fakeHost(["", "foo x foo", "nothing", "xfoox"]);
    const search = createReaderSearch(host);
    await search.runSearch("  FOO ");
    expect(search.state).toMatchObject({
      searching: false,
      counts: [0, 2, 0, 1],
      total: 3,
      current: 1,
      hit: { page: 2, local: 1 },
      matchedQuery: "foo",
    });
    expect(shown).toEqual([2]);
    await vi.waitFor(() => expect(host.ensureCompanionDoc).toHaveBeenCalledTimes(1));
    search.dispose();
  });

  it("opens the companion document only once the count is in and shown, so that it never delays either", async () => {
    const { gate, open } = deferred();
    const { host } = fakeHost(["foo", "foo"], gate);
    const search = createReaderSearch(host);
    let totalWhenOpened: number | null = null;
    vi.mocked(host.ensureCompanionDoc).mockImplementation(async () => {
      totalWhenOpened = search.state.total;
    });
    const running = search.runSearch("foo");
    await Promise.resolve();
    expect(host.ensureCompanionDoc).not.toHaveBeenCalled();
    open();
    await running;
    // The count is in, but the frame that shows it has not gone out yet.
    expect(host.ensureCompanionDoc).not.toHaveBeenCalled();
    await vi.waitFor(() => expect(totalWhenOpened).toBe(2));
    search.dispose();
  });

  it.each([
    ["no page holds the text", ["abc", "def"], [0, 0]],
    ["there is no companion document", null, []],
  ])("reports no hits and goes nowhere when %s", async (_case, texts, counts) => {
    const { host, shown } = fakeHost(texts);
    const search = createReaderSearch(host);
    await search.runSearch("zzz");
    expect(search.state).toMatchObject({ searching: false, counts, total: 0, current: 0, hit: null });
    expect(shown).toEqual([]);
    search.dispose();
  });

  it("an empty query clears the last result without reading any text", async () => {
    const { host } = fakeHost(["foo"]);
    const search = createReaderSearch(host);
    await search.runSearch("foo");
    await search.runSearch("   ");
    expect(search.state).toMatchObject({ searching: false, counts: [], total: -1, current: 0, hit: null });
    expect(host.pageTexts).toHaveBeenCalledTimes(1);
    search.dispose();
  });

  it("shows the share of pages read while it waits, in steps", async () => {
    const { gate, open } = deferred();
    const { host } = fakeHost(["foo"], gate);
    const search = createReaderSearch(host);
    const done = search.runSearch("foo");
    expect(search.state).toMatchObject({ searching: true, total: -1, progress: 0 });
    open();
    await done;
    expect(search.state.progress).toBe(0.33);
    search.dispose();
  });
});

describe("readerSearch cancellation", () => {
  it("drops an older query whose texts arrive after a newer query finished", async () => {
    const slow = deferred();
    const texts = ["alpha", "beta beta"];
    let calls = 0;
    const { host, shown } = fakeHost(texts);
    host.pageTexts = async () => (++calls === 1 ? slow.gate.then(() => texts) : texts);
    const search = createReaderSearch(host);
    const older = search.runSearch("alpha");
    await search.runSearch("beta");
    slow.open();
    await older;
    expect(search.state).toMatchObject({ matchedQuery: "beta", counts: [0, 2], total: 2, hit: { page: 2 } });
    expect(shown).toEqual([2]);
    search.dispose();
  });

  it("stops counting a long document part-way when a newer query comes", async () => {
    // Every page is a slice of its own, so counting yields between pages.
    let clock = 0;
    vi.spyOn(performance, "now").mockImplementation(() => (clock += 10));
    const texts = Array.from({ length: 50 }, (_, i) => (i === 1 ? "beta" : i === 49 ? "alpha" : "-"));
    const { host, shown } = fakeHost(texts);
    const search = createReaderSearch(host);
    const older = search.runSearch("alpha");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(search.state.searching).toBe(true);
    await Promise.all([older, search.runSearch("beta")]);
    expect(search.state).toMatchObject({ matchedQuery: "beta", total: 1, hit: { page: 2, local: 1 } });
    expect(shown).toEqual([2]);
    search.dispose();
  });

  it("a disposed search never lands its result", async () => {
    const { gate, open } = deferred();
    const { host, shown } = fakeHost(["foo"], gate);
    const search = createReaderSearch(host);
    const done = search.runSearch("foo");
    search.dispose();
    open();
    await done;
    expect(search.state).toMatchObject({ searching: true, total: -1, hit: null });
    expect(shown).toEqual([]);
  });
});

describe("readerSearch stepping", () => {
  it("steps through the hits across pages, wrapping past both ends", async () => {
    const { host, shown } = fakeHost(["a a", "", "a"]);
    const search = createReaderSearch(host);
    await search.runSearch("a");
    const seen = [[search.state.current, search.state.hit]];
    for (const delta of [1, 1, 1, -1, -1]) {
      await search.stepHit(delta);
      seen.push([search.state.current, search.state.hit]);
    }
    expect(seen).toEqual([
      [1, { page: 1, local: 1 }],
      [2, { page: 1, local: 2 }],
      [3, { page: 3, local: 1 }],
      [1, { page: 1, local: 1 }],
      [3, { page: 3, local: 1 }],
      [2, { page: 1, local: 2 }],
    ]);
    expect(shown).toEqual([1, 1, 3, 1, 3, 1]);
    search.dispose();
  });

  it("does not step without a finished search that found something", async () => {
    const { host, shown } = fakeHost(["abc"]);
    const search = createReaderSearch(host);
    await search.stepHit(1);
    await search.runSearch("zzz");
    await search.stepHit(-1);
    expect(search.state).toMatchObject({ current: 0, hit: null });
    expect(shown).toEqual([]);
    search.dispose();
  });
});
