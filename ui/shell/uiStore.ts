// Which application-wide surfaces are shown. Both start closed at every start.
import { reactive } from "vue";

export interface UiState {
  historyPanelOpen: boolean;
  aboutDialogOpen: boolean;
}

const state: UiState = reactive({ historyPanelOpen: false, aboutDialogOpen: false });

export const UiStore = {
  state,
  openHistoryPanel(): void {
    state.historyPanelOpen = true;
  },
  closeHistoryPanel(): void {
    state.historyPanelOpen = false;
  },
  openAboutDialog(): void {
    state.aboutDialogOpen = true;
  },
  closeAboutDialog(): void {
    state.aboutDialogOpen = false;
  },
};
