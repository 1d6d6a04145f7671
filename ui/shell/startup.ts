// The start-up sequence after the root has mounted. Each step waits for the one before. A failed
// history load holds the rest back until the history loads after all (the database is retried, and
// the history panel asks again when it opens); the workspace itself keeps working meanwhile.

export interface StartupSteps {
  loadHistory(): Promise<void>;
  /** Settles once a later load has succeeded. */
  historyLoaded(): Promise<void>;
  rememberOpenPaths(): Promise<void>;
  cleanupStaleHistory(): Promise<void>;
}

export async function runStartupSequence(
  steps: StartupSteps,
  report: (message: string, err: unknown) => void = (m, e) => console.error(m, e),
): Promise<void> {
  try {
    await steps.loadHistory();
  } catch (err) {
    report("reading history could not be loaded", err);
    await steps.historyLoaded();
  }
  try {
    await steps.rememberOpenPaths();
  } catch (err) {
    // Its own failures are meant to be swallowed already; nothing here must stop the cleanup.
    report("remembered paths could not be handed to the host", err);
  }
  try {
    await steps.cleanupStaleHistory();
  } catch (err) {
    report("stale history cleanup failed", err);
  }
}
