// Mounts the document view engine on a generated fixture, for the browser tests to drive.
import { createPdfPlugin, createViewer, pdfWorkerUrl, type ViewerInstance } from "../../../ui/viewer/index";

export interface ViewerHarness {
  mount(name: string, options?: { locale?: "zh-CN" | "en-US" }): Promise<void>;
  reload(name?: string): Promise<void>;
  destroy(): void;
  goToPage(page: number): boolean;
  loads: string[];
  errors: string[];
}

const box = document.getElementById("box") as HTMLElement;
let viewer: ViewerInstance | null = null;

const cache = new Map<string, File>();

async function fixture(name: string): Promise<File> {
  const cached = cache.get(name);
  if (cached) return cached;
  const response = await fetch(`/tests/fixtures/generated/viewer/${name}`);
  if (!response.ok) throw new Error(`fixture ${name}: ${response.status}`);
  const file = new File([await response.arrayBuffer()], name);
  cache.set(name, file);
  return file;
}

const harness: ViewerHarness = {
  loads: [],
  errors: [],
  async mount(name, options = {}) {
    const file = await fixture(name);
    viewer = createViewer({
      container: box,
      file,
      locale: options.locale ?? "zh-CN",
      toolbar: false,
      plugins: [createPdfPlugin({ workerSrc: pdfWorkerUrl })],
      onLoad: (f) => harness.loads.push(f.name),
      onError: (e) => harness.errors.push(e.message),
    });
  },
  async reload(name) {
    viewer?.reload(name ? await fixture(name) : undefined);
  },
  destroy() {
    viewer?.destroy();
  },
  goToPage(page) {
    return viewer?.goToPage(page) ?? false;
  },
};

(window as unknown as { viewerHarness: ViewerHarness }).viewerHarness = harness;
document.body.dataset.ready = "true";
