// A module worker served from the app scheme in test builds: answers each message with its origin.
const origin = self.location.origin;
self.onmessage = (event) => self.postMessage({ echo: event.data, origin, module: typeof import.meta.url });
