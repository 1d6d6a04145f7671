// The program's icon as the interface shows it (taskbar, splash, history, about). It stays at its
// fixed address rather than becoming a hashed build asset.
export const APP_ICON = "/app-icon.svg";
