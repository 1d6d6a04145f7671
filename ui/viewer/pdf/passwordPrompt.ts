// Asking for the password of an encrypted document: the encrypted card with a password field and
// an open button under its texts. The password goes straight to the engine's loading task and is
// kept nowhere: the field is emptied as soon as it has been read.
import { messageText } from "../messages";
import type { ViewerMessages } from "../types";
import { buildEncryptedCard, type FailedFile } from "./loadFailure";

/** The engine's reason code for a password it has just refused. */
export const INCORRECT_PASSWORD_REASON = 2;

/** The engine's password hook: it calls `onPassword(answer, reason)` until the password fits. */
export interface PasswordLoadingTask {
  onPassword: ((answer: (password: string) => void, reason: number) => void) | null;
}

export interface PasswordPrompt {
  /** The card while it is shown; null before the engine asks and after closing. */
  readonly card: HTMLElement | null;
  /** Whether the engine has asked for a password at all. */
  readonly asked: boolean;
  /** Removes the card and stops answering. */
  close(): void;
}

export interface PasswordPromptOptions {
  viewport: HTMLElement;
  file: FailedFile;
  messages: ViewerMessages;
  /** The card shows (true) or a password is being tried (false). */
  onWaiting(waiting: boolean): void;
}

/** Hooks the prompt into the engine's loading task; the card appears only if the engine asks. */
export function attachPasswordPrompt(
  task: PasswordLoadingTask,
  options: PasswordPromptOptions,
): PasswordPrompt {
  const { viewport, messages } = options;
  let card: HTMLElement | null = null;
  let input: HTMLInputElement | null = null;
  let button: HTMLButtonElement | null = null;
  let notice: HTMLElement | null = null;
  let answer: ((password: string) => void) | null = null;
  let closed = false;
  let asked = false;

  const build = (): void => {
    card = buildEncryptedCard(options.file, messages);
    card.classList.add("ofv-password");
    const form = document.createElement("form");
    form.className = "ofv-password-form";
    form.autocomplete = "off";
    input = document.createElement("input");
    input.type = "password";
    input.className = "ofv-password-input";
    input.autocomplete = "off";
    input.spellcheck = false;
    input.placeholder = messageText(messages, "pdfPasswordPlaceholder");
    input.setAttribute("aria-label", messageText(messages, "pdfPasswordLabel"));
    button = document.createElement("button");
    button.type = "submit";
    button.className = "ofv-password-open";
    button.textContent = messageText(messages, "pdfPasswordOpen");
    notice = document.createElement("p");
    notice.className = "ofv-password-notice";
    notice.setAttribute("role", "alert");
    notice.hidden = true;
    form.append(input, button);
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      submit();
    });
    // Under the card's texts and file details, above its download link.
    const link = card.querySelector(".ofv-fallback-link");
    card.insertBefore(form, link);
    card.insertBefore(notice, link);
    viewport.classList.add("ofv-center");
    viewport.append(card);
  };

  const submit = (): void => {
    if (!input || !button || !answer) return;
    const password = input.value;
    if (password === "") {
      input.focus();
      return;
    }
    input.value = "";
    input.disabled = true;
    button.disabled = true;
    const reply = answer;
    answer = null;
    options.onWaiting(false);
    reply(password);
  };

  task.onPassword = (reply, reason) => {
    if (closed) return;
    asked = true;
    answer = reply;
    if (!card) build();
    if (input && button && notice) {
      input.disabled = false;
      button.disabled = false;
      const wrong = reason === INCORRECT_PASSWORD_REASON;
      notice.hidden = !wrong;
      notice.textContent = wrong ? messageText(messages, "pdfPasswordIncorrect") : "";
      input.focus();
    }
    options.onWaiting(true);
  };

  return {
    get card() {
      return card;
    },
    get asked() {
      return asked;
    },
    close() {
      closed = true;
      answer = null;
      task.onPassword = null;
      if (card) {
        card.remove();
        viewport.classList.remove("ofv-center");
      }
      card = null;
    },
  };
}
