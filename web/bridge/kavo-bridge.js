// Injected by the shell before the page's own scripts: window.kavoBridge.
// Calls go out through __kavoPost, which the shell's web process extension
// gives only to the top frame of the app's page; answers, channel messages
// and events come back in order through __kavoBridgeDeliver, which that
// extension calls with a function that reads each message's value.
// Raw-bytes calls hand their bytes to that extension (__kavoPostBytes), which
// answers a token, and go by fetch naming it, with the key the extension
// hands this script alone: the program refuses every request to "/_ipc/"
// without it, and reads no request's body.
(function () {
  "use strict";
  if (window.kavoBridge) return;
  // Taken out of the page's reach: the page calls through kavoBridge only.
  const send = window.__kavoPost;
  delete window.__kavoPost;
  const giveKey = window.__kavoBridgeKey;
  delete window.__kavoBridgeKey;
  const bytesKey = typeof giveKey === "function" ? giveKey() : null;
  const handOver = window.__kavoPostBytes;
  delete window.__kavoPostBytes;
  // As they were before any script of the page ran: a frame that replaces
  // them later sees no call go by, and so never the key.
  const pageFetch = window.fetch;
  // Bound now: a call through pageFetch.call would hand the request, key and
  // all, to whatever the page has put in Function.prototype.call by then.
  const sendFetch = typeof pageFetch === "function" ? pageFetch.bind(window) : null;
  const apply = Reflect.apply;
  const getterOf = (proto, name) => Object.getOwnPropertyDescriptor(proto, name).get;
  // What a value is, asked of the engine: each of these throws unless the
  // value is what it reads. instanceof, a value's constructor or its own
  // properties answer whatever the page has made them answer.
  const bufferLength = getterOf(ArrayBuffer.prototype, "byteLength");
  const typedProto = Object.getPrototypeOf(Uint8Array.prototype);
  const typedBuffer = getterOf(typedProto, "buffer");
  const typedOffset = getterOf(typedProto, "byteOffset");
  const typedLength = getterOf(typedProto, "byteLength");
  const viewBuffer = getterOf(DataView.prototype, "buffer");
  const viewOffset = getterOf(DataView.prototype, "byteOffset");
  const viewLength = getterOf(DataView.prototype, "byteLength");
  const blobSize = getterOf(Blob.prototype, "size");
  const blobBytes = Blob.prototype.arrayBuffer;
  const ByteArray = Uint8Array;
  const PagePromise = Promise;
  const promiseThen = Promise.prototype.then;
  const encodeName = encodeURIComponent;
  const toText = String;
  const stringify = JSON.stringify;
  const newObject = Object.create;
  const keysOf = Object.keys;
  // The program refuses a larger call; refused here, it is never sent.
  const MAX_CALL_BYTES = 64 * 1024 * 1024;

  function tooLarge(name, key) {
    return "invalid args `" + key + "` for command `" + name + "`: larger than " + MAX_CALL_BYTES + " bytes";
  }

  function is(read, value) {
    try {
      apply(read, value, []);
      return true;
    } catch (e) {
      return false;
    }
  }

  // The bytes of an ArrayBuffer or of a view of one, as a byte array of the
  // bridge's own over them; null for anything else.
  function ownBytes(value) {
    try {
      if (is(bufferLength, value)) return new ByteArray(value);
      if (is(typedBuffer, value))
        return new ByteArray(apply(typedBuffer, value, []), apply(typedOffset, value, []), apply(typedLength, value, []));
      if (is(viewBuffer, value))
        return new ByteArray(apply(viewBuffer, value, []), apply(viewOffset, value, []), apply(viewLength, value, []));
    } catch (e) {
      // a buffer taken away meanwhile
    }
    return null;
  }

  function isBytes(value) {
    return is(bufferLength, value) || is(typedBuffer, value) || is(viewBuffer, value) || is(blobSize, value);
  }

  // A rejection is text: whatever a failure is, the page gets its words.
  function textOf(e) {
    try {
      return toText(e);
    } catch (_) {
      return "an error that cannot be told";
    }
  }

  // A command's name as text; none for one that cannot be made text.
  function nameOf(name) {
    try {
      return toText(name);
    } catch (e) {
      return null;
    }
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

  function refused(text) {
    return new PagePromise(function (resolve, reject) {
      reject(text);
    });
  }

  // A header the engine would refuse goes no further: the page gets words,
  // not the engine's exception.
  const headerName = /^[!#$%&'*+.^_`|~0-9A-Za-z-]+$/;
  const headerValue = /^[^\0\r\n]*$/;

  // Sends raw bytes: the extension takes them to the program, and a fetch
  // with the key names them by the token it answered. Only a byte array the
  // bridge made itself goes: a Blob is read here and its bytes go instead.
  function invokeBytes(name, body, headers) {
    return new PagePromise(function (resolve, reject) {
      const fail = function (e) {
        reject(textOf(e));
      };
      if (sendFetch === null || typeof bytesKey !== "string" || typeof handOver !== "function")
        return fail("the bridge is not available in this frame");
      const sendBytes = function (bytes) {
        if (bytes === null) return fail("invalid args `body` for command `" + name + "`: not bytes");
        if (apply(typedLength, bytes, []) > MAX_CALL_BYTES) return fail(tooLarge(name, "body"));
        let path;
        try {
          path = "/_ipc/" + encodeName(name);
        } catch (e) {
          return fail("invalid bridge call: the command name is not text (a lone surrogate)");
        }
        // Objects of no prototype: nothing the page set on Object.prototype
        // is asked for while they are read.
        const sent = newObject(null);
        if (headers !== null && typeof headers === "object") {
          const keys = keysOf(headers);
          for (let i = 0; i < keys.length; i++) {
            const key = keys[i];
            const value = textOf(headers[key]);
            if (!headerName.test(key) || !headerValue.test(value))
              return fail("invalid args `headers` for command `" + name + "`: not a header: " + stringify(key));
            sent[key] = value;
          }
        }
        let token;
        try {
          token = handOver(bytes);
        } catch (e) {
          token = null;
        }
        if (typeof token !== "string") return fail("invalid args `body` for command `" + name + "`: not handed over");
        sent["x-kavo-bridge-key"] = bytesKey;
        sent["x-kavo-bytes"] = token;
        const init = newObject(null);
        init.method = "POST";
        init.headers = sent;
        let answer;
        try {
          answer = sendFetch(path, init);
        } catch (e) {
          return fail("invalid bridge call: " + textOf(e));
        }
        apply(promiseThen, answer, [
          function (response) {
            response.text().then(function (text) {
              let value;
              try {
                value = JSON.parse(text);
              } catch (e) {
                value = text;
              }
              if (response.ok) resolve(value);
              else reject(value);
            }, fail);
          },
          function (e) {
            fail("invalid bridge call: " + textOf(e));
          },
        ]);
      };
      const own = ownBytes(body);
      if (own !== null) return sendBytes(own);
      let reading;
      try {
        reading = apply(blobBytes, body, []);
      } catch (e) {
        return sendBytes(null);
      }
      // Nothing but bytes goes, whatever the Blob's reading answered.
      apply(promiseThen, reading, [
        function (data) {
          sendBytes(ownBytes(data));
        },
        fail,
      ]);
    });
  }

  function invoke(name, args, options) {
    const command = nameOf(name);
    if (command === null) return refused("invalid bridge call: the command name is not text");
    if (args === undefined) args = {};
    if (isBytes(args)) return invokeBytes(command, args, options && options.headers);
    return new PagePromise(function (resolve, reject) {
      const id = nextId++;
      const used = [];
      let text;
      try {
        text = stringify(args, function (key, value) {
          // toJSON has already run: the holder still has the channel itself.
          const raw = this[key];
          if (raw instanceof Channel) used.push(raw.id);
          return value;
        });
      } catch (e) {
        reject(textOf(e));
        return;
      }
      if (text === undefined) {
        reject("invalid args for command `" + command + "`: not JSON");
        return;
      }
      // The id goes first: the shell still reads it, and answers, when the
      // rest cannot be read (a name with a lone surrogate).
      const message = stringify({ id: id, cmd: command, args: text });
      // Each character is at least one byte of UTF-8.
      if (message.length > MAX_CALL_BYTES) {
        reject(tooLarge(command, "args"));
        return;
      }
      calls.set(id, { resolve: resolve, reject: reject, channels: used });
      try {
        post(message);
      } catch (e) {
        calls.delete(id);
        reject(textOf(e));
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

  // Reads the message (the extension hands a function that reads it from the
  // program's JSON text). `firstUnmade`: the id the next call or channel
  // would have taken when the message came; it can be for none from there on.
  function read(message, firstUnmade) {
    if (typeof message === "function") message = message();
    if ((message.kind === "answer" || message.kind === "channel") && !(message.id < firstUnmade)) return;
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

  // The extension calls in from outside the page's tasks, and no promise
  // reaction runs until a task of the page's ends: read there, an answer's
  // reactions would wait behind every message after it (a saved
  // conversation's tens of megabytes read among them). So each message is
  // read in a task of its own, in the order they came. A page
  // loaded again may still be handed answers meant for the one before it;
  // as when they were read at once, such an answer is for no call of this
  // page's made by the time it came, and is dropped.

  // Oldest first, as links of their own: nothing of Array.prototype, which
  // the page may have replaced, is asked for.
  let first = null;
  let last = null;
  const tasks = typeof MessageChannel === "function" ? new MessageChannel() : null;
  const postTask = tasks ? MessagePort.prototype.postMessage : null;

  function readNext() {
    const taken = first;
    if (taken === null) return;
    first = taken.next;
    if (first === null) last = null;
    else apply(postTask, tasks.port2, [null]);
    try {
      read(taken.message, taken.firstUnmade);
    } catch (e) {
      // A message that does not read is the program's fault: told, passed over.
      console.error("a message from the program did not read: " + textOf(e));
    }
  }

  function deliver(message) {
    if (tasks === null) return read(message, nextId);
    const link = { message: message, firstUnmade: nextId, next: null };
    if (last === null) {
      first = last = link;
      apply(postTask, tasks.port2, [null]);
    } else {
      last = last.next = link;
    }
  }

  if (tasks) tasks.port1.onmessage = readNext;

  Object.defineProperty(window, "__kavoBridgeDeliver", { value: deliver });
  Object.defineProperty(window, "kavoBridge", {
    value: Object.freeze({ invoke: invoke, Channel: Channel, listen: listen }),
  });
})();
