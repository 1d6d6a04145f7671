// What the document flows ask of the application: a window for a session, a notification and a
// confirmation question. The application root hands them over at start; the flows never reach
// for the window, notification or dialog stores themselves.
import type { ReaderSession } from "./types";

export type NoticeKind = "info" | "warn";

export interface ConfirmQuestion {
  title: string;
  message: string;
  okText: string;
  cancelText?: string;
  danger: boolean;
}

export interface FlowServices {
  openWindow(session: ReaderSession): void;
  notify(text: string, kind: NoticeKind): void;
  confirm(question: ConfirmQuestion): Promise<boolean>;
}

let connected: FlowServices | null = null;

export function connectFlowServices(services: FlowServices): void {
  connected = services;
}

export function flowServices(): FlowServices {
  if (!connected) throw new Error("document flows used before the application connected them");
  return connected;
}
