import { describe, expect, it } from "vitest";
import { UiStore } from "./uiStore";

describe("UiStore panel flags", () => {
  it("start closed and open and close independently", () => {
    expect(UiStore.state).toEqual({ historyPanelOpen: false, aboutDialogOpen: false });
    UiStore.openAboutDialog();
    UiStore.openHistoryPanel();
    UiStore.openHistoryPanel();
    expect(UiStore.state).toEqual({ historyPanelOpen: true, aboutDialogOpen: true });
    UiStore.closeAboutDialog();
    expect(UiStore.state).toEqual({ historyPanelOpen: true, aboutDialogOpen: false });
    UiStore.closeHistoryPanel();
    expect(UiStore.state).toEqual({ historyPanelOpen: false, aboutDialogOpen: false });
  });
});
