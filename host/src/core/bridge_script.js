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

  async function invoke(command, fields) {
    const body = apply(stringify, JSON, [fields === undefined ? {} : fields]);
    const init = {
      __proto__: null,
      method: "POST",
      headers: { __proto__: null, [header]: key, "Content-Type": "application/json" },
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
    if (apply(startsWith, type, ["application/octet-stream"])) return apply(responseBytes, response, []);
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
  defineProperty(window, "__PAGEWICK_HOST__", {
    __proto__: null,
    value: freeze({ __proto__: null, invoke, listen }),
    enumerable: true,
  });
})();
