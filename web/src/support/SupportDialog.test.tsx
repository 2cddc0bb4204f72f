import { act, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AccountView, SupportThread } from "../backend/types";
import { useAppStore } from "../stores/app";
import { initialSupportState, useSupportStore } from "../stores/support";
import { installFakeBridge, type Handlers } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { SupportDialog } from "./SupportDialog";
import { SUPPORT_POLL } from "./useSupportThread";

// Radix and the first render are slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 5_000 });

// jsdom's files cannot give their bytes as the web view's do.
if (!Blob.prototype.arrayBuffer) {
  Blob.prototype.arrayBuffer = function (this: Blob) {
    return new Promise<ArrayBuffer>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as ArrayBuffer);
      reader.readAsArrayBuffer(this);
    });
  };
}

const account: AccountView = { id: "a1", email: "mina@example.com", nickname: "Mina", hasPassword: true, banned: false, bannedReason: null };

const thread: SupportThread = {
  hours: "within a day",
  status: "OPEN",
  messages: [
    { id: "m1", author: "USER", body: "The window is blank.", pictures: [], createdAt: "2026-12-14T10:00:00.000Z" },
    { id: "m2", author: "AUTO", body: "Thanks, we got it.", pictures: [], createdAt: "2026-12-14T10:00:01.000Z" },
    { id: "m3", author: "agent-7", body: "Which version?", pictures: ["p1"], createdAt: "2026-12-14T11:00:00.000Z" },
  ],
};

const picture = (name: string, type = "image/png", size = 1000) => {
  const file = new File(["x"], name, { type });
  Object.defineProperty(file, "size", { value: size });
  return file;
};

const paste = (files: File[]) =>
  fireEvent.paste(screen.getByPlaceholderText("Write a message…"), { clipboardData: { files, types: ["Files"] } });

// `signedIn` "unknown": a saved sign-in the service could not be asked about.
function openDialog(handlers: Handlers, signedIn: boolean | "unknown" = true, interfaceLanguage = "en") {
  const bridge = installFakeBridge({
    support_thread: () => thread,
    support_read: () => null,
    support_picture: () => "data:image/png;base64,AAAA",
    ...handlers,
  });
  useAppStore.setState({
    account: signedIn === "unknown" ? undefined : signedIn ? account : null,
    accountFailure: signedIn === "unknown" ? { code: "server_unreachable", detail: "connection refused" } : null,
    interfaceLanguage,
  });
  useSupportStore.setState({ ...initialSupportState, open: true });
  render(
    <TooltipProvider>
      <SupportDialog />
    </TooltipProvider>,
  );
  return bridge;
}

let previews = 0;
beforeEach(() => {
  previews = 0;
  URL.createObjectURL = vi.fn(() => `blob:kavo://localhost/${++previews}`);
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete window.kavoBridge;
});

describe("the chat", () => {
  it("shows the thread and marks unread replies read", async () => {
    useSupportStore.setState({ unread: 3 });
    const bridge = openDialog({});
    useSupportStore.setState({ unread: 3 });
    expect(await screen.findByText("Which version?")).toBeInTheDocument();
    expect(screen.getByRole("dialog", { name: "Help & support" })).toBeInTheDocument();
    expect(screen.getByText("We reply within a day")).toBeInTheDocument();
    expect(screen.getByText(/^You · /)).toBeInTheDocument();
    expect(screen.getByText(/^Automatic reply · /)).toBeInTheDocument();
    expect(screen.getByText(/^Kavo · /)).toBeInTheDocument();
    await waitFor(() => expect(useSupportStore.getState().unread).toBe(0));
    expect(bridge.named("support_read")).toHaveLength(1);
    expect(bridge.named("support_picture")[0].args).toEqual({ id: "p1" });
  });

  it("says under the log switch what the log holds, as the switch's description", async () => {
    openDialog({});
    await screen.findByText("Which version?");
    const hint = screen.getByText("Helps us find the cause. It has no text you translated.");
    expect(hint).toBeVisible();
    expect(screen.getByRole("switch", { name: "Include the app's log" })).toHaveAccessibleDescription(
      "Helps us find the cause. It has no text you translated.",
    );
  });

  it("asks for the thread and sends in the interface's language", async () => {
    const bridge = openDialog({ support_send: () => thread }, true, "ja");
    await screen.findByText("Which version?");
    expect(bridge.named("support_thread")[0].args).toEqual({ language: "ja" });
    fireEvent.change(screen.getByPlaceholderText("メッセージを入力…"), { target: { value: "こんにちは" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "送信" })));
    expect(bridge.named("support_send")[0].args).toMatchObject({ body: "こんにちは", language: "ja" });
  });

  it("with no messages says so", async () => {
    openDialog({ support_thread: () => ({ hours: "", status: "OPEN", messages: [] }) });
    expect(await screen.findByText("No messages yet. We read every one.")).toBeInTheDocument();
    expect(screen.queryByText(/^We reply/)).toBeNull();
  });

  it("a failed read shows its text in place of the messages", async () => {
    openDialog({
      support_thread: () => {
        throw { code: "busy", detail: "req-7" };
      },
    });
    expect(await screen.findByRole("alert")).toHaveTextContent("The translation service is busy right now. Try again in a moment. (req-7)");
  });

  it("polls every 20 seconds only while open, and reads again at a support-unread event", async () => {
    vi.useFakeTimers();
    const bridge = openDialog({});
    await act(async () => {});
    expect(bridge.named("support_thread")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(SUPPORT_POLL - 1));
    expect(bridge.named("support_thread")).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(bridge.named("support_thread")).toHaveLength(2);
    await act(async () => bridge.emit("support-unread", 1));
    expect(bridge.named("support_thread")).toHaveLength(3);

    await act(async () => useSupportStore.getState().show(false));
    await act(async () => vi.advanceTimersByTime(SUPPORT_POLL * 3));
    await act(async () => bridge.emit("support-unread", 2));
    expect(bridge.named("support_thread")).toHaveLength(3);
  });
});

describe("pictures", () => {
  it("pasting five attaches four; another attaches none until one is removed", async () => {
    const bridge = openDialog({ support_upload: () => "id" });
    await screen.findByText("Which version?");
    paste([1, 2, 3, 4, 5].map((n) => picture(`${n}.png`)));
    expect(screen.getAllByRole("listitem")).toHaveLength(4);
    expect(screen.getByRole("button", { name: "Add a screenshot" })).toBeDisabled();
    paste([picture("6.png")]);
    expect(screen.getAllByRole("listitem")).toHaveLength(4);
    await waitFor(() => expect(bridge.named("support_upload")).toHaveLength(4));
    fireEvent.click(screen.getAllByRole("button", { name: "Cancel" })[0]);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:kavo://localhost/1");
    paste([picture("7.png")]);
    expect(screen.getAllByRole("listitem")).toHaveLength(4);
  });

  it("a picture too large or of another kind is marked and never sent", async () => {
    const bridge = openDialog({ support_upload: () => "id" });
    await screen.findByText("Which version?");
    paste([picture("big.png", "image/png", 6_000_000), picture("anim.gif", "image/gif")]);
    expect(screen.getByRole("listitem", { name: "A screenshot can be at most 5 MB." })).toHaveAttribute("data-state", "failed");
    expect(screen.getByRole("listitem", { name: "Only PNG, JPEG and WebP pictures can be sent." })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Send" })).toBeDisabled();
    expect(bridge.named("support_upload")).toHaveLength(0);
  });

  it("Send waits for uploads, then sends the trimmed text, the ids in order and the log switch", async () => {
    const uploads: Array<(id: string) => void> = [];
    const bridge = openDialog({
      support_upload: () => new Promise((resolve) => uploads.push(resolve)),
      support_send: () => ({ ...thread, messages: [...thread.messages, { id: "m4", author: "USER", body: "Here", pictures: ["u1", "u2"], createdAt: "2026-12-14T12:00:00.000Z" }] }),
    });
    await screen.findByText("Which version?");
    fireEvent.change(screen.getByPlaceholderText("Write a message…"), { target: { value: "  Here \n" } });
    paste([picture("a.png"), picture("b.webp", "image/webp")]);
    const send = screen.getByRole("button", { name: "Send" });
    expect(send).toBeDisabled();
    await waitFor(() => expect(uploads).toHaveLength(2));
    await act(async () => uploads[1]("u2"));
    expect(send).toBeDisabled();
    await act(async () => uploads[0]("u1"));
    expect(send).toBeEnabled();
    expect(screen.getByRole("switch", { name: "Include the app's log" })).toBeChecked();
    await act(async () => fireEvent.click(send));
    expect(bridge.named("support_send")[0].args).toEqual({ body: "Here", pictures: ["u1", "u2"], includeLog: true, language: "en" });
    expect(await screen.findByText("Here")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Write a message…")).toHaveValue("");
    expect(screen.queryAllByRole("listitem")).toHaveLength(0);
  });

  it("words typed and pictures added while a message is sending stay in the box", async () => {
    const sending: Array<(answer: SupportThread) => void> = [];
    let uploads = 0;
    const bridge = openDialog({
      support_upload: () => `u${++uploads}`,
      support_send: () => new Promise((resolve) => sending.push(resolve)),
    });
    await screen.findByText("Which version?");
    const box = screen.getByPlaceholderText("Write a message…");
    fireEvent.change(box, { target: { value: "It crashes" } });
    paste([picture("sent.png")]);
    await waitFor(() => expect(screen.getByRole("listitem")).toHaveAttribute("data-state", "uploaded"));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send" })));
    expect(bridge.named("support_send")[0].args).toMatchObject({ body: "It crashes", pictures: ["u1"] });

    fireEvent.change(box, { target: { value: "It crashes\nat start, too" } });
    paste([picture("later.png")]);
    await waitFor(() => expect(screen.getAllByRole("listitem")[1]).toHaveAttribute("data-state", "uploaded"));
    const sent = { id: "m4", author: "USER", body: "It crashes", pictures: ["u1"], createdAt: "2026-12-14T12:00:00.000Z" };
    await act(async () => sending[0]({ ...thread, messages: [...thread.messages, sent] }));

    expect(await screen.findByText("It crashes")).toBeInTheDocument();
    expect(box).toHaveValue("at start, too");
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:kavo://localhost/1");
    expect(URL.revokeObjectURL).not.toHaveBeenCalledWith("blob:kavo://localhost/2");
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send" })));
    expect(bridge.named("support_send")[1].args).toMatchObject({ body: "at start, too", pictures: ["u2"] });
  });

  it("a failed send keeps the text and the pictures; Ctrl+Enter sends without the log when switched off", async () => {
    const bridge = openDialog({
      support_upload: () => "u1",
      support_send: () => {
        throw { code: "too_many_requests", detail: null };
      },
    });
    await screen.findByText("Which version?");
    const box = screen.getByPlaceholderText("Write a message…");
    fireEvent.change(box, { target: { value: "Still blank" } });
    paste([picture("a.png")]);
    await waitFor(() => expect(screen.getByRole("listitem")).toHaveAttribute("data-state", "uploaded"));
    fireEvent.click(screen.getByRole("switch", { name: "Include the app's log" }));
    await act(async () => fireEvent.keyDown(box, { key: "Enter", ctrlKey: true }));
    expect(bridge.named("support_send")[0].args).toEqual({ body: "Still blank", pictures: ["u1"], includeLog: false, language: "en" });
    expect(await screen.findByRole("alert")).toHaveTextContent("Too many requests in a short time. Wait a moment and try again.");
    expect(box).toHaveValue("Still blank");
    expect(screen.getAllByRole("listitem")).toHaveLength(1);
  });
});

describe("signed out", () => {
  it("sends the e-mail form and thanks the user", async () => {
    const bridge = openDialog({ support_signed_out: () => null }, false);
    expect(screen.getByText("You're not signed in. Leave your email address and we'll reply there.")).toBeInTheDocument();
    expect(screen.getByRole("switch", { name: "Include the app's log" })).toBeChecked();
    expect(screen.getByRole("switch", { name: "Include the app's log" })).toHaveAccessibleDescription(
      "Helps us find the cause. It has no text you translated.",
    );
    const send = screen.getByRole("button", { name: "Send" });
    fireEvent.change(screen.getByLabelText("Your email address"), { target: { value: " mina@example.com " } });
    expect(send).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText("Write a message…"), { target: { value: " Hello \n" } });
    expect(send).toBeEnabled();
    await act(async () => fireEvent.click(send));
    expect(bridge.named("support_signed_out")[0].args).toEqual({ email: "mina@example.com", body: "Hello", includeLog: true, language: "en" });
    expect(bridge.named("support_thread")).toHaveLength(0);
    expect(await screen.findByText("Thank you. We'll reply to your email.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
    expect(useSupportStore.getState().open).toBe(false);
  });

  it("a failure keeps what was typed", async () => {
    openDialog(
      {
        support_signed_out: () => {
          throw { code: "too_many_requests", detail: null };
        },
      },
      false,
    );
    fireEvent.change(screen.getByLabelText("Your email address"), { target: { value: "mina@example.com" } });
    fireEvent.change(screen.getByPlaceholderText("Write a message…"), { target: { value: "Hello" } });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Send" })));
    expect(await screen.findByRole("alert")).toHaveTextContent("Too many requests in a short time.");
    expect(screen.getByPlaceholderText("Write a message…")).toHaveValue("Hello");
  });
});

describe("out of reach", () => {
  it("says the service cannot be reached, not that this computer is signed out, and keeps the count", async () => {
    useSupportStore.setState({ unread: 2 });
    const bridge = openDialog({ account_status: () => account }, "unknown");
    useSupportStore.setState({ unread: 2 });
    // Said once: the connection's own words are the log's, not the screen's.
    expect(screen.getByRole("dialog")).toHaveTextContent(/^Help & supportCustomer service can't be reached right now\. Try again later\.Try again/);
    expect(screen.queryByText(/Could not reach Kavo/)).toBeNull();
    expect(screen.queryByText(/connection refused/)).toBeNull();
    expect(screen.queryByText(/You're not signed in/)).toBeNull();
    expect(screen.queryByLabelText("Your email address")).toBeNull();
    expect(bridge.named("support_thread")).toHaveLength(0);
    expect(bridge.named("support_read")).toHaveLength(0);
    expect(useSupportStore.getState().unread).toBe(2);

    // Once the service answers, the chat opens in its place.
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    expect(await screen.findByText("Which version?")).toBeInTheDocument();
    expect(screen.getByText("Write to us about anything: a problem, a refund, a question. You can add screenshots.")).toBeInTheDocument();
  });

  const unreachable = () => {
    throw { code: "server_unreachable", detail: "Failed to connect to 127.0.0.1 port 18787" };
  };

  it("the chat that loses the service says so once, offers Try again, and comes back as soon as the service answers", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let reachable = true;
    const bridge = openDialog({ support_thread: () => (reachable ? thread : unreachable()) });
    expect(await screen.findByText("Which version?")).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText("Write a message…"), { target: { value: "Still blank" } });

    reachable = false;
    await act(async () => vi.advanceTimersByTime(SUPPORT_POLL));
    const dialog = screen.getByRole("dialog");
    await waitFor(() => expect(dialog).toHaveTextContent(/^Help & supportCustomer service can't be reached right now\. Try again later\.Try again/));
    expect(screen.queryByText(/Could not reach Kavo/)).toBeNull();
    expect(screen.queryByText("Which version?")).toBeNull();

    // "Try again" asks at once; still out of reach, the state stays.
    const asked = bridge.named("support_thread").length;
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Try again" })));
    expect(bridge.named("support_thread")).toHaveLength(asked + 1);
    expect(screen.getByRole("button", { name: "Try again" })).toBeInTheDocument();

    // The service answers again: the chat is back well before the next poll,
    // with what was typed.
    reachable = true;
    await act(async () => vi.advanceTimersByTime(SUPPORT_POLL / 4));
    expect(await screen.findByText("Which version?")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("Write a message…")).toHaveValue("Still blank");
    expect(screen.getByText("Write to us about anything: a problem, a refund, a question. You can add screenshots.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("a service that answers with an error is in reach again: the chat shows, with the error's text", async () => {
    let answer: () => unknown = unreachable;
    openDialog({ support_thread: () => answer() });
    const tryAgain = await screen.findByRole("button", { name: "Try again" });
    answer = () => {
      throw { code: "busy", detail: null };
    };
    await act(async () => fireEvent.click(tryAgain));
    expect(await screen.findByRole("alert")).toHaveTextContent("The translation service is busy right now.");
    expect(screen.getByPlaceholderText("Write a message…")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });

  it("the chat that never reached the service shows the same state", async () => {
    openDialog({ support_thread: unreachable });
    expect(await screen.findByRole("button", { name: "Try again" })).toBeInTheDocument();
    expect(screen.getByRole("dialog")).toHaveTextContent(/^Help & supportCustomer service can't be reached right now\. Try again later\.Try again/);
    expect(screen.queryByPlaceholderText("Write a message…")).toBeNull();
  });
});
