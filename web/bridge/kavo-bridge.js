// Injected by the shell before the page's own scripts: window.kavoBridge.
// Calls go out through __kavoPost, which the shell's web process extension
// gives only to the top frame of the app's page; answers, channel messages
// and events come back in order through __kavoBridgeDeliver, which that
// extension calls with each message's JSON text, as UTF-8 bytes.
// Raw-bytes calls go by fetch with the key the extension hands this script
// alone: the program refuses every request to "/_ipc/" without it.
(function () {
  "use strict";
  if (window.kavoBridge) return;
  // Taken out of the page's reach: the page calls through kavoBridge only.
  const send = window.__kavoPost;
  delete window.__kavoPost;
  const giveKey = window.__kavoBridgeKey;
  delete window.__kavoBridgeKey;
  const bytesKey = typeof giveKey === "function" ? giveKey() : null;
  // As they were before any script of the page ran: a frame that replaces
  // them later sees no call go by, and so never the key.
  const pageFetch = window.fetch;
  // Bound now: a call through pageFetch.call would hand the request, key and
  // all, to whatever the page has put in Function.prototype.call by then.
  const sendFetch = typeof pageFetch === "function" ? pageFetch.bind(window) : null;
  const PageBlob = Blob;
  const blobBytes = PageBlob.prototype.arrayBuffer;
  const PageArrayBuffer = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const newObject = Object.create;
  const keysOf = Object.keys;
  // The program refuses a larger call; refused here, it is never sent.
  const MAX_CALL_BYTES = 64 * 1024 * 1024;

  function tooLarge(name, key) {
    return "invalid args `" + key + "` for command `" + String(name) + "`: larger than " + MAX_CALL_BYTES + " bytes";
  }

  let nextId = 1;
  const calls = new Map(); // call id -> { resolve, reject, channels }
  const channels = new Map(); // channel id -> Channel
  const listeners = new Map(); // event name -> Set of handlers

  class Channel {
    constructor() {
      this.id = nextId++;
      this.onmessage = function () {};
      channels.set(this.id, this);
    }
    toJSON() {
      return { __kavoChannel: this.id };
    }
  }

  function post(message) {
    if (typeof send !== "function") throw new Error("the bridge is not available in this frame");
    send(message);
  }

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || value instanceof PageBlob;
  }

  function invokeBytes(name, body, headers) {
    if (sendFetch === null || typeof bytesKey !== "string")
      return Promise.reject("the bridge is not available in this frame");
    // A Blob's body cannot be read by the program: its bytes go instead.
    let bytes;
    try {
      bytes = body instanceof PageBlob ? blobBytes.call(body) : Promise.resolve(body);
    } catch (e) {
      return Promise.reject(String(e));
    }
    return Promise.resolve(bytes)
      .then(function (data) {
        // Nothing but plain bytes goes out, whatever a Blob of the page answered.
        if (!(data instanceof PageArrayBuffer) && !isView(data))
          throw "invalid args `body` for command `" + String(name) + "`: not bytes";
        if (data.byteLength > MAX_CALL_BYTES) throw tooLarge(name, "body");
        // Objects of no prototype: nothing the page set on Object.prototype
        // is asked for while they are read.
        const sent = newObject(null);
        if (headers) {
          keysOf(headers).forEach(function (key) {
            sent[key] = String(headers[key]);
          });
        }
        sent["x-kavo-bridge-key"] = bytesKey;
        const init = newObject(null);
        init.method = "POST";
        init.body = data;
        init.headers = sent;
        return sendFetch("/_ipc/" + encodeURIComponent(name), init);
      })
      .then(function (response) {
        return response.text().then(function (text) {
          let value;
          try {
            value = JSON.parse(text);
          } catch (e) {
            value = text;
          }
          if (response.ok) return value;
          throw value;
        });
      });
  }

  function invoke(name, args, options) {
    if (args === undefined) args = {};
    if (isBytes(args)) return invokeBytes(name, args, options && options.headers);
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      const used = [];
      let text;
      try {
        text = JSON.stringify(args, function (key, value) {
          // toJSON has already run: the holder still has the channel itself.
          const raw = this[key];
          if (raw instanceof Channel) used.push(raw.id);
          return value;
        });
      } catch (e) {
        reject(String(e));
        return;
      }
      if (text === undefined) {
        reject("invalid args for command `" + String(name) + "`: not JSON");
        return;
      }
      // The id goes first: the shell still reads it, and answers, when the
      // rest cannot be read (a name with a lone surrogate).
      const message = JSON.stringify({ id: id, cmd: String(name), args: text });
      // Each character is at least one byte of UTF-8.
      if (message.length > MAX_CALL_BYTES) {
        reject(tooLarge(name, "args"));
        return;
      }
      calls.set(id, { resolve: resolve, reject: reject, channels: used });
      try {
        post(message);
      } catch (e) {
        calls.delete(id);
        reject(String(e));
      }
    });
  }

  function listen(event, handler) {
    let set = listeners.get(event);
    if (!set) {
      set = new Set();
      listeners.set(event, set);
    }
    set.add(handler);
    return function unlisten() {
      set.delete(handler);
    };
  }

  // The page's own decoders turn bytes into a string far quicker than the
  // engine's string from UTF-8 that the extension would otherwise make.
  const utf8 = typeof TextDecoder === "function" ? new TextDecoder() : null;
  // For bytes that are all ASCII, where it is exact: its string keeps a byte
  // a character, copied, where UTF-8 decoding is several times slower.
  const ascii = typeof TextDecoder === "function" ? new TextDecoder("latin1") : null;

  // Takes the message as JSON text in UTF-8 bytes (as the extension hands
  // it, with `isAscii` when every byte is ASCII), as JSON text, or as a value.
  function deliver(message, isAscii) {
    if (ArrayBuffer.isView(message)) message = (isAscii === true ? ascii : utf8).decode(message);
    if (typeof message === "string") message = JSON.parse(message);
    if (message.kind === "answer") {
      const call = calls.get(message.id);
      if (!call) return;
      calls.delete(message.id);
      // Every message of the call's channels came before its answer.
      call.channels.forEach(function (id) {
        channels.delete(id);
      });
      if (message.ok) call.resolve(message.value);
      else call.reject(message.value);
    } else if (message.kind === "channel") {
      const channel = channels.get(message.id);
      if (channel) channel.onmessage(message.message);
    } else if (message.kind === "event") {
      const set = listeners.get(message.event);
      if (!set) return;
      Array.from(set).forEach(function (handler) {
        try {
          handler(message.payload);
        } catch (e) {
          setTimeout(function () {
            throw e;
          });
        }
      });
    }
  }

  Object.defineProperty(window, "__kavoBridgeDeliver", { value: deliver });
  Object.defineProperty(window, "kavoBridge", {
    value: Object.freeze({ invoke: invoke, Channel: Channel, listen: listen }),
  });
})();
