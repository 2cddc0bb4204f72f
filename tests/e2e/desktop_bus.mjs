// Stand-ins for the desktop's session-bus services that the app talks to: a
// tray host's StatusNotifierWatcher and a notification daemon. Both answer on
// the test's own private session bus (dbus-run-session), never the user's.
import dbus from "dbus-next";

const { Message, Variant } = dbus;

const PROPERTIES = "org.freedesktop.DBus.Properties";
const WATCHER = "org.kde.StatusNotifierWatcher";
const WATCHER_PATH = "/StatusNotifierWatcher";
const NOTIFICATIONS = "org.freedesktop.Notifications";
const NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
const ITEM = "org.kde.StatusNotifierItem";
const MENU = "com.canonical.dbusmenu";

export function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error(`timed out after ${ms} ms: ${what}`)), ms);
    }),
  ]).finally(() => clearTimeout(timer));
}

// Answers a method call on one object, or says it is not ours.
function serve(bus, path, handlers) {
  bus.addMethodHandler((msg) => {
    if (msg.path !== path) return false;
    const handler = handlers[`${msg.interface}.${msg.member}`];
    if (!handler) return false;
    try {
      const [signature, body] = handler(msg);
      bus.send(Message.newMethodReturn(msg, signature, body));
    } catch (error) {
      bus.send(Message.newError(msg, "org.freedesktop.DBus.Error.Failed", String(error?.message ?? error)));
    }
    return true;
  });
}

function propertyHandlers(iface, read) {
  return {
    [`${PROPERTIES}.Get`]: (msg) => {
      const [name, key] = msg.body;
      const all = name === iface ? read() : {};
      if (!(key in all)) throw new Error(`no property ${name}.${key}`);
      return ["v", [all[key]]];
    },
    [`${PROPERTIES}.GetAll`]: (msg) => ["a{sv}", [msg.body[0] === iface ? read() : {}]],
  };
}

// Serves org.kde.StatusNotifierWatcher with a host already registered and
// keeps the items registered with it, each by the bus name that sent it.
export async function startWatcher(bus) {
  const items = []; // { sender, service, path }
  const waiters = [];
  const registered = () => items.map((i) => `${i.sender}${i.path}`);
  serve(bus, WATCHER_PATH, {
    [`${WATCHER}.RegisterStatusNotifierItem`]: (msg) => {
      const service = msg.body[0];
      // An item names either its object path (sent from its own connection)
      // or a bus name whose object sits at the usual path.
      const path = service.startsWith("/") ? service : "/StatusNotifierItem";
      const sender = service.startsWith("/") ? msg.sender : service;
      const item = { sender, service, path };
      items.push(item);
      bus.send(Message.newSignal(WATCHER_PATH, WATCHER, "StatusNotifierItemRegistered", "s", [`${sender}${path}`]));
      for (const w of waiters.splice(0)) w();
      return ["", []];
    },
    [`${WATCHER}.RegisterStatusNotifierHost`]: () => ["", []],
    ...propertyHandlers(WATCHER, () => ({
      RegisteredStatusNotifierItems: new Variant("as", registered()),
      IsStatusNotifierHostRegistered: new Variant("b", true),
      ProtocolVersion: new Variant("i", 0),
    })),
  });
  await bus.requestName(WATCHER, 0);
  bus.send(Message.newSignal(WATCHER_PATH, WATCHER, "StatusNotifierHostRegistered", "", []));

  // The next item whose sender is not in `known`.
  async function nextItem(known, ms) {
    const fresh = () => items.find((i) => !known.includes(i.sender));
    const deadline = Date.now() + ms;
    while (!fresh()) {
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`no tray item registered within ${ms} ms`);
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, left);
        waiters.push(() => {
          clearTimeout(timer);
          resolve();
        });
      });
    }
    return fresh();
  }
  return { items, nextItem, senders: () => items.map((i) => i.sender) };
}

// Serves org.freedesktop.Notifications and records every Notify call.
export async function startNotifications(bus) {
  const notices = [];
  let next = 1;
  serve(bus, NOTIFICATIONS_PATH, {
    [`${NOTIFICATIONS}.Notify`]: (msg) => {
      const [appName, , , summary, body] = msg.body;
      notices.push({ appName, summary, body, sender: msg.sender });
      return ["u", [next++]];
    },
    [`${NOTIFICATIONS}.GetCapabilities`]: () => ["as", [["body"]]],
    [`${NOTIFICATIONS}.GetServerInformation`]: () => ["ssss", ["stand-in", "kavo tests", "1", "1.2"]],
    [`${NOTIFICATIONS}.CloseNotification`]: () => ["", []],
  });
  await bus.requestName(NOTIFICATIONS, 0);
  return { notices };
}

function call(bus, destination, path, iface, member, signature = "", body = []) {
  return withTimeout(
    bus.call(new Message({ destination, path, interface: iface, member, signature, body })),
    10000,
    `${iface}.${member}`,
  ).then((reply) => reply.body);
}

function unwrap(value) {
  return value instanceof Variant ? value.value : value;
}

// The item's menu as [{ id, type, label, enabled, visible }], top level only.
export async function readMenu(bus, item) {
  const [menuPath] = await call(bus, item.sender, item.path, PROPERTIES, "Get", "ss", [ITEM, "Menu"]);
  const path = unwrap(menuPath);
  const [, layout] = await call(bus, item.sender, path, MENU, "GetLayout", "iias", [0, -1, []]);
  const [, , children] = layout;
  const entries = children.map((child) => {
    const [id, props] = unwrap(child);
    const prop = (key, fallback) => (key in props ? unwrap(props[key]) : fallback);
    return {
      id,
      type: prop("type", "standard"),
      label: prop("label", ""),
      enabled: prop("enabled", true),
      visible: prop("visible", true),
    };
  });
  return { path, entries };
}

// Sends the click a tray host sends when the user chooses the entry.
export async function clickMenuEntry(bus, item, menuPath, id) {
  await call(bus, item.sender, menuPath, MENU, "Event", "isvu", [id, "clicked", new Variant("i", 0), 0]);
}
