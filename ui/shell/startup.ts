// The start-up sequence after the root has mounted. Each step waits for the one before; a failed
// history load stops the rest until the next start, the workspace itself keeps working.

export interface StartupSteps {
  loadHistory(): Promise<void>;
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
    return;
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
