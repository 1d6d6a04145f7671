// What the About dialog says about where it runs and how to reach the maker. Contact addresses are
// set when the interface is built (VITE_PAGEWICK_* variables); a build without them shows no links.

/** The operating system named in the dialog's tagline, from the web view's user-agent text. */
export function platformName(userAgent: string): string | null {
  if (/Windows/i.test(userAgent)) return "Windows";
  if (/Android/i.test(userAgent)) return "Android";
  if (/iPhone|iPad|Mac OS X|Macintosh/i.test(userAgent)) return "macOS";
  if (/CrOS/i.test(userAgent)) return "ChromeOS";
  if (/Linux|X11|FreeBSD|OpenBSD/i.test(userAgent)) return "Linux";
  return null;
}

export function aboutTagline(userAgent: string): string {
  const platform = platformName(userAgent);
  return `${platform ? `${platform} ` : ""}桌面软件 · 本地离线阅读 · 免费使用`;
}

export interface ContactLink {
  label: string;
  text: string;
  url: string;
}

/** The build-time settings the dialog reads; each may be missing or empty. */
export interface AboutAddressSettings {
  VITE_PAGEWICK_HOMEPAGE_URL?: string;
  VITE_PAGEWICK_FEEDBACK_EMAIL?: string;
  VITE_PAGEWICK_CHANGES_URL?: string;
  VITE_PAGEWICK_PRIVACY_URL?: string;
}

/**
 * A web address the dialog may show: https only (links leave the program through the system's
 * handler), with a host, and not one of the reserved example domains that stand in for real ones.
 */
export function webAddress(value: string | undefined): string | null {
  if (!value) return null;
  let url: URL;
  try {
    url = new URL(value.trim());
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || !url.hostname || url.username || url.password) return null;
  if (/(^|\.)example\.(com|org|net)$/i.test(url.hostname)) return null;
  return url.href;
}

/** A mail address the dialog may show, as its plain text, or null. */
export function mailAddress(value: string | undefined): string | null {
  const text = value?.trim().replace(/^mailto:/i, "") ?? "";
  if (!/^[^\s@?&#/:]+@[^\s@?&#/:]+\.[a-z]{2,}$/i.test(text)) return null;
  if (/@(.+\.)?example\.(com|org|net)$/i.test(text)) return null;
  return text;
}

/** Shown text of a web address: without the scheme and a lone trailing slash. */
function shownAddress(href: string): string {
  return href.replace(/^https:\/\//, "").replace(/\/$/, "");
}

export function contactLinks(settings: AboutAddressSettings): ContactLink[] {
  const links: ContactLink[] = [];
  const home = webAddress(settings.VITE_PAGEWICK_HOMEPAGE_URL);
  if (home) links.push({ label: "项目主页", text: shownAddress(home), url: home });
  const mail = mailAddress(settings.VITE_PAGEWICK_FEEDBACK_EMAIL);
  if (mail) links.push({ label: "问题反馈", text: mail, url: `mailto:${mail}` });
  const changes = webAddress(settings.VITE_PAGEWICK_CHANGES_URL);
  if (changes) links.push({ label: "更新说明", text: shownAddress(changes), url: changes });
  return links;
}

export function privacyAddress(settings: AboutAddressSettings): string | null {
  return webAddress(settings.VITE_PAGEWICK_PRIVACY_URL);
}
