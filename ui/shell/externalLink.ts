// Links of the About dialog leave the program: the host hands them to the system's default
// handler; as a plain web page, mail addresses go to the mail handler and others to a new tab.
import { hostPresent, invokeHost } from "../documents/hostBridge";

export interface ExternalLinkEnv {
  hostPresent: boolean;
  openInHost(url: string): Promise<unknown>;
  navigate(url: string): void;
  openNewContext(url: string, features: string): void;
}

const pageEnv: ExternalLinkEnv = {
  hostPresent,
  openInHost: (url) => invokeHost("open_url", { url }),
  navigate: (url) => {
    window.location.href = url;
  },
  openNewContext: (url, features) => {
    window.open(url, "_blank", features);
  },
};

export async function openExternalLink(url: string, env: ExternalLinkEnv = pageEnv): Promise<void> {
  if (env.hostPresent) {
    try {
      await env.openInHost(url);
      return;
    } catch {
      // The host could not hand it on; the page's own ways below may still reach a handler.
    }
  }
  if (url.startsWith("mailto:")) env.navigate(url);
  else env.openNewContext(url, "noopener,noreferrer");
}
