// The page's side of the command bridge, run by the web view at document start in the app's top
// frame, before any page script. Page script may later replace any built-in or add getters to any
// prototype, so everything used after this point is captured now, and every object handed to a
// built-in has a null prototype: nothing page script can hook ever sees the key.
(() => {
  "use strict";
  const config = __PAGEWICK_CONFIG__;
  const key = config.key;
  const base = config.base;
  const header = config.header;
  const fetch = window.fetch;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const toText = String;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const ErrorType = Error;
  const TypeErrorType = TypeError;
  const MapType = Map;
  const SetType = Set;
  const mapGet = Map.prototype.get;
  const mapSet = Map.prototype.set;
  const setAdd = Set.prototype.add;
  const setDelete = Set.prototype.delete;
  const setValues = Set.prototype.values;
  const iteratorNext = Object.getPrototypeOf(new Set().values()).next;
  const arrayPush = Array.prototype.push;
  const responseOk = Object.getOwnPropertyDescriptor(Response.prototype, "ok").get;
  const responseStatus = Object.getOwnPropertyDescriptor(Response.prototype, "status").get;
  const responseHeaders = Object.getOwnPropertyDescriptor(Response.prototype, "headers").get;
  const responseJson = Response.prototype.json;
  const responseBytes = Response.prototype.arrayBuffer;
  const headersGet = Headers.prototype.get;
  const startsWith = String.prototype.startsWith;
  const logError = console.error;
  const handlers = new MapType();

  // The web-process extension's read, when the program has it: taken here, before any page script
  // runs, and removed from the page. It is useless without the key, which only this closure holds.
  const nativeRead =
    typeof window.__pagewickReadDescriptor === "function" ? window.__pagewickReadDescriptor : null;
  delete window.__pagewickReadDescriptor;
  // Its range reads of a held file: open once, read the parts asked for, close.
  const rangeOpen = typeof window.__pagewickOpenRanges === "function" ? window.__pagewickOpenRanges : null;
  const rangeRead = typeof window.__pagewickReadRange === "function" ? window.__pagewickReadRange : null;
  const rangeClose = typeof window.__pagewickCloseRanges === "function" ? window.__pagewickCloseRanges : null;
  const rangeDigest =
    typeof window.__pagewickDigestRanges === "function" ? window.__pagewickDigestRanges : null;
  delete window.__pagewickOpenRanges;
  delete window.__pagewickReadRange;
  delete window.__pagewickCloseRanges;
  delete window.__pagewickDigestRanges;
  const rangesOffered = rangeOpen !== null && rangeRead !== null && rangeClose !== null;
  const PromiseType = Promise;
  const Uint8ArrayType = Uint8Array;
  const isSafeInteger = Number.isSafeInteger;
  const toNumber = Number;
  const typedBuffer = Object.getOwnPropertyDescriptor(
    Object.getPrototypeOf(Uint8Array.prototype),
    "buffer",
  ).get;
  const typedLength = Object.getOwnPropertyDescriptor(
    Object.getPrototypeOf(Uint8Array.prototype),
    "length",
  ).get;
  const typedSet = Object.getPrototypeOf(Uint8Array.prototype).set;
  const typedSubarray = Object.getPrototypeOf(Uint8Array.prototype).subarray;
  const bufferSlice = ArrayBuffer.prototype.slice;
  const responseBody = Object.getOwnPropertyDescriptor(Response.prototype, "body").get;
  const streamReader = ReadableStream.prototype.getReader;
  const streamCancel = ReadableStream.prototype.cancel;
  const readerRead = ReadableStreamDefaultReader.prototype.read;
  const readerCancel = ReadableStreamDefaultReader.prototype.cancel;
  const mathMax = Math.max;

  const failure = (status, text) => new ErrorType(text || "host command failed (" + status + ")");

  // The user's presses, seen before any page handler: these listeners are the first on the
  // window, and page script cannot make an event trusted. A dialog or a launch is asked for only
  // within a few seconds of a press, and each press allows one.
  const perfNow = Performance.prototype.now;
  const perf = performance;
  const userActionMs = 5000;
  const needsUserAction = { __proto__: null, open_file_dialog: true, open_url: true };
  let lastAction = -Infinity;
  let actionUnused = false;
  const noteAction = (event) => {
    if (event.isTrusted !== true) return;
    lastAction = apply(perfNow, perf, []);
    actionUnused = true;
  };
  for (const type of ["pointerdown", "keydown", "touchstart"]) {
    window.addEventListener(type, noteAction, { __proto__: null, capture: true, passive: true });
  }
  function takeUserAction() {
    if (!actionUnused || apply(perfNow, perf, []) - lastAction > userActionMs) return false;
    actionUnused = false;
    return true;
  }

  // The bytes, a refusal, or null when the route itself failed and the scheme should answer.
  function readDescriptor(path) {
    return new PromiseType((resolve, reject) => {
      nativeRead(key, path, (status, text, bytes, length) => {
        if (status === 200) {
          const buffer = apply(typedBuffer, bytes, []);
          resolve(
            length === apply(typedLength, bytes, []) ? buffer : apply(bufferSlice, buffer, [0, length]),
          );
        } else if (status === 0) resolve(null);
        else reject(failure(status, text));
      });
    });
  }

  // The body into one buffer of the announced length, instead of one that keeps growing. When
  // that fails (no memory for the buffer), the body is cancelled so the host stops sending it.
  async function readBody(response) {
    const announced = toNumber(apply(headersGet, apply(responseHeaders, response, []), ["Content-Length"]));
    const body = apply(responseBody, response, []);
    if (!body || !isSafeInteger(announced) || announced < 0) return apply(responseBytes, response, []);
    let reader = null;
    try {
      let out = new Uint8ArrayType(announced);
      let filled = 0;
      reader = apply(streamReader, body, []);
      for (;;) {
        const step = await apply(readerRead, reader, []);
        if (step.done) break;
        const chunk = step.value;
        const size = apply(typedLength, chunk, []);
        if (filled + size > apply(typedLength, out, [])) {
          const grown = new Uint8ArrayType(mathMax(filled * 2, filled + size));
          apply(typedSet, grown, [apply(typedSubarray, out, [0, filled])]);
          out = grown;
        }
        apply(typedSet, out, [chunk, filled]);
        filled += size;
      }
      const buffer = apply(typedBuffer, out, []);
      return filled === apply(typedLength, out, []) ? buffer : apply(bufferSlice, buffer, [0, filled]);
    } catch (error) {
      try {
        if (reader) apply(readerCancel, reader, []);
        else apply(streamCancel, body, []);
      } catch (_) {}
      throw error;
    }
  }

  // At most this many reads at once, whatever the page asks: each holds an open file in the host
  // and a buffer in the page. The rest wait in order.
  const maxReads = 8;
  let readsRunning = 0;
  // A Set keeps the order the reads came in, and no prototype setter of page script sees them.
  const readsWaiting = new SetType();
  async function inReadQueue(read) {
    if (readsRunning >= maxReads) {
      await new PromiseType((resolve) => apply(setAdd, readsWaiting, [resolve]));
    } else {
      readsRunning++;
    }
    try {
      return await read();
    } finally {
      // A waiting read takes this one's place; the count changes only when none waits.
      const step = apply(iteratorNext, apply(setValues, readsWaiting, []), []);
      if (!step.done) {
        apply(setDelete, readsWaiting, [step.value]);
        step.value();
      } else readsRunning--;
    }
  }

  // The descriptor route carries paths as UTF-8 text: a path holding a NUL, or a byte that is not
  // UTF-8 (a lone surrogate on the wire), goes through the scheme, whose reader knows both.
  const wellFormed = String.prototype.isWellFormed;
  const indexOf = String.prototype.indexOf;
  const descriptorPath = (path) =>
    typeof path === "string" &&
    typeof wellFormed === "function" &&
    apply(wellFormed, path, []) &&
    apply(indexOf, path, ["\0"]) === -1;

  // Bytes served by range reads, files held open and digests taken, for diagnosis and the tests.
  const rangeStats = { __proto__: null, served: 0, open: 0, digested: 0 };

  function rangeFailure(code, why) {
    const error = failure(code, why);
    // The page tells a file changed on disk from other failures by this name.
    if (code === 409) defineProperty(error, "name", { __proto__: null, value: "FileChangedError" });
    return error;
  }

  // A granted file held open for range reads: a frozen record with its size and the operations,
  // null when the route is not there (or failed in transport), a rejection when the host refuses.
  function openFile(path) {
    const kept = path; // read once
    if (!rangesOffered || !descriptorPath(kept)) return PromiseType.resolve(null);
    return new PromiseType((resolve, reject) => {
      rangeOpen(key, kept, (status, text, handle, size) => {
        if (status === 0) return resolve(null);
        if (status !== 200) return reject(failure(status, text));
        rangeStats.open++;
        let closed = false;
        const read = (offset, length) =>
          new PromiseType((done, refuse) => {
            if (closed) return refuse(new ErrorType("the file is closed"));
            rangeRead(handle, toNumber(offset), toNumber(length), (code, why, bytes, got) => {
              if (code !== 200) return refuse(rangeFailure(code, why));
              rangeStats.served += got;
              // Its own buffer: one that the extension filled cannot be transferred to a worker,
              // and the engine hands every range over to its worker. A range is small to copy.
              done(apply(bufferSlice, apply(typedBuffer, bytes, []), [0]));
            });
          });
        // The SHA-256 of the whole file as first seen, computed by the host without copying it here.
        const digest = () =>
          new PromiseType((done, refuse) => {
            if (closed) return refuse(new ErrorType("the file is closed"));
            if (rangeDigest === null) return refuse(new ErrorType("no digest offered"));
            rangeDigest(handle, (code, why, hex) => {
              if (code !== 200) return refuse(rangeFailure(code, why));
              rangeStats.digested++;
              done(hex);
            });
          });
        const close = () => {
          if (closed) return;
          closed = true;
          rangeStats.open--;
          rangeClose(handle);
        };
        resolve(freeze({ __proto__: null, size, read, digest, close }));
      });
    });
  }

  function invoke(command, fields) {
    return command === "read_file" ? inReadQueue(() => send(command, fields)) : send(command, fields);
  }

  async function send(command, fields) {
    if (nativeRead && command === "read_file" && fields) {
      const path = fields.path; // read once: a getter could answer differently the next time
      if (descriptorPath(path)) {
        const bytes = await readDescriptor(path);
        if (bytes !== null) return bytes;
      }
    }
    const body = apply(stringify, JSON, [fields === undefined ? {} : fields]);
    const headers = { __proto__: null, [header]: key, "Content-Type": "application/json" };
    if (needsUserAction[command] === true && takeUserAction()) headers[config.actionHeader] = "1";
    const init = {
      __proto__: null,
      method: "POST",
      headers,
      body: body === undefined ? "{}" : body,
      cache: "no-store",
      credentials: "omit",
      redirect: "error",
    };
    const response = await apply(fetch, window, [base + encode(toText(command)), init]);
    if (!apply(responseOk, response, [])) {
      let text = "host command failed (" + apply(responseStatus, response, []) + ")";
      try {
        const answer = await apply(responseJson, response, []);
        if (answer && typeof answer.error === "string") text = answer.error;
      } catch (_) {}
      throw new ErrorType(text);
    }
    const type = apply(headersGet, apply(responseHeaders, response, []), ["Content-Type"]) || "";
    if (apply(startsWith, type, ["application/octet-stream"])) return readBody(response);
    return apply(responseJson, response, []);
  }

  function listen(event, handler) {
    if (typeof handler !== "function") throw new TypeErrorType("handler must be a function");
    let set = apply(mapGet, handlers, [event]);
    if (!set) apply(mapSet, handlers, [event, (set = new SetType())]);
    const entry = (payload) => handler(payload);
    apply(setAdd, set, [entry]);
    return () => {
      apply(setDelete, set, [entry]);
    };
  }

  function dispatch(event, payload) {
    const set = apply(mapGet, handlers, [event]);
    if (!set) return;
    // A handler may release itself while the event is delivered: take the list first.
    const entries = [];
    const it = apply(setValues, set, []);
    for (let step = apply(iteratorNext, it, []); !step.done; step = apply(iteratorNext, it, [])) {
      apply(arrayPush, entries, [step.value]);
    }
    for (let i = 0; i < entries.length; i++) {
      try {
        entries[i](payload);
      } catch (error) {
        apply(logError, console, [error]);
      }
    }
  }

  defineProperty(window, "__pagewickHostDispatch", { __proto__: null, value: dispatch });
  const host = { __proto__: null, invoke, listen };
  // Which read route this page got, for diagnosis; not enumerable, not one of the operations.
  defineProperty(host, "readRoute", { __proto__: null, value: nativeRead ? "descriptor" : "scheme" });
  defineProperty(host, "openFile", { __proto__: null, value: openFile });
  defineProperty(host, "rangeStats", {
    __proto__: null,
    value: () => ({
      __proto__: null,
      served: rangeStats.served,
      open: rangeStats.open,
      digested: rangeStats.digested,
    }),
  });
  defineProperty(window, "__PAGEWICK_HOST__", {
    __proto__: null,
    value: freeze(host),
    enumerable: true,
  });
})();
