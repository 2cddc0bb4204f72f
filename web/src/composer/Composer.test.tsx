import { act, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { initialAppState, useAppStore } from "../stores/app";
import { initialConversationState, useConversationStore } from "../stores/conversation/store";
import { useUnsentText } from "../stores/unsentText";
import { commandError, fakeBackend, settle } from "../test/fakeBackend";
import { installDomPolyfills } from "../test/domPolyfills";
import { sampleSettings } from "../test/fakeBridge";
import { TooltipProvider } from "../ui";
import { Composer } from "./Composer";

vi.mock("../backend", async (original) => {
  const { fakeBackend } = await import("../test/fakeBackend");
  return { ...(await original<object>()), backend: fakeBackend.backend };
});

installDomPolyfills();

let sent: Array<[string, string]>;
let stops: number;

beforeEach(() => {
  fakeBackend.reset();
  window.localStorage.clear();
  useUnsentText.setState({ text: "" });
  sent = [];
  stops = 0;
  useAppStore.setState({
    ...initialAppState,
    ready: true,
    platform: "linux",
    serviceReady: true,
    account: null,
    settings: { ...sampleSettings, nativeLanguage: "ko", aiLanguage: "en", provider: "hosted" },
    languages: [
      { code: "en", englishName: "English", nativeName: "English" },
      { code: "ko", englishName: "Korean", nativeName: "한국어" },
      { code: "ja", englishName: "Japanese", nativeName: "日本語" },
    ],
  });
  useConversationStore.setState({
    ...initialConversationState,
    send: async (text, role) => void sent.push([text, role]),
    stop: () => void (stops += 1),
  });
});

const renderComposer = (centred = false) =>
  render(
    <TooltipProvider>
      <Composer centred={centred} />
    </TooltipProvider>,
  );
const box = () => screen.getByRole("textbox") as HTMLTextAreaElement;

describe("Composer", () => {
  it("takes the focus, writes in the user's language, and names the Enter key", () => {
    renderComposer();
    expect(box()).toHaveFocus();
    expect(box()).toHaveAttribute("lang", "ko");
    expect(box()).toHaveAttribute("placeholder", "Write in Korean, or paste the AI's reply");
    expect(screen.getByText("Enter to translate · Shift+Enter for a new line")).toBeInTheDocument();
  });

  it("has no hint line in the centred form", () => {
    renderComposer(true);
    expect(screen.queryByText(/to translate ·/)).toBeNull();
  });

  it.each([
    { name: "Enter sends with the detected role", direction: () => "ai", role: "ai" },
    { name: "a failed detect_direction sends as me", direction: () => { throw commandError("unknown"); }, role: "me" },
  ])("$name", async ({ direction, role }) => {
    fakeBackend.on("detectDirection", direction);
    renderComposer();
    await userEvent.type(box(), "  안녕하세요  ");
    await userEvent.keyboard("{Enter}");
    // The box empties at once, before the direction is known.
    expect(box()).toHaveValue("");
    await settle();
    expect(fakeBackend.named("detectDirection")).toEqual([["  안녕하세요  "]]);
    expect(sent).toEqual([["  안녕하세요  ", role]]);
  });

  it.each([
    { name: "during a composition", init: { key: "Enter", isComposing: true } },
    { name: "with key code 229", init: { key: "Enter", keyCode: 229 } },
    { name: "with Shift", init: { key: "Enter", shiftKey: true } },
  ])("Enter $name does not send", async ({ init }) => {
    renderComposer();
    await userEvent.type(box(), "안녕");
    fireEvent.keyDown(box(), init);
    await settle();
    expect(sent).toEqual([]);
    expect(box()).toHaveValue("안녕");
  });

  it("Shift+Enter makes a new line", async () => {
    renderComposer();
    await userEvent.type(box(), "하나{Shift>}{Enter}{/Shift}둘");
    expect(box()).toHaveValue("하나\n둘");
    expect(sent).toEqual([]);
  });

  it("sends nothing blank", async () => {
    renderComposer();
    await userEvent.type(box(), "   {Enter}");
    await settle();
    expect(sent).toEqual([]);
    expect(fakeBackend.named("detectDirection")).toEqual([]);
  });

  it("stops translating while the box is blank; a letter turns it back into Translate, spaces do not", async () => {
    useConversationStore.setState({
      messages: [{ id: "m", role: "ai", original: "Hello", translation: "", date: "", working: true, error: null }],
    });
    renderComposer();
    await userEvent.type(box(), "  ");
    await userEvent.click(screen.getByRole("button", { name: "Stop translating" }));
    expect(stops).toBe(1);
    await userEvent.type(box(), "a");
    expect(screen.queryByRole("button", { name: "Stop translating" })).toBeNull();
    expect(screen.getByRole("button", { name: "Translate" })).toBeEnabled();
  });

  it("shows the stop button after the paint of the translation that starts, and takes it away the same way", async () => {
    renderComposer();
    const afterPaint = () => act(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    const working = { id: "m", role: "ai" as const, original: "Hello", translation: "", date: "", working: true, error: null };
    act(() => useConversationStore.setState({ messages: [working] }));
    expect(screen.queryByRole("button", { name: "Stop translating" })).toBeNull();
    await afterPaint();
    expect(screen.getByRole("button", { name: "Stop translating" })).toBeInTheDocument();
    act(() => useConversationStore.setState({ messages: [{ ...working, working: false }] }));
    expect(screen.getByRole("button", { name: "Stop translating" })).toBeInTheDocument();
    await afterPaint();
    expect(screen.queryByRole("button", { name: "Stop translating" })).toBeNull();
  });

  it("keeps what is not sent across both forms of the box and a window built anew, until it is sent", async () => {
    fakeBackend.on("detectDirection", () => "me");
    const first = renderComposer();
    await userEvent.type(box(), "아직 보내지 않은 글");
    first.unmount();
    // The new-session page's box shows the same text.
    renderComposer(true);
    expect(box()).toHaveValue("아직 보내지 않은 글");
    await userEvent.keyboard(" 더");
    expect(box()).toHaveValue("아직 보내지 않은 글 더");
    // A window built anew reads it from the page's storage.
    expect(window.localStorage.getItem("kavo.unsentText")).toBe("아직 보내지 않은 글 더");
    await userEvent.keyboard("{Enter}");
    await settle();
    expect(sent).toEqual([["아직 보내지 않은 글 더", "me"]]);
    expect(box()).toHaveValue("");
    expect(window.localStorage.getItem("kavo.unsentText")).toBeNull();
  });

  it("changes the user's language from the picker, without the AI's language among the choices", async () => {
    const update = vi.fn(async () => {});
    useAppStore.setState({ update });
    renderComposer();
    // Named for what it is, then by the languages it shows.
    const picker = screen.getByRole("button", { name: "My language 한국어 → English" });
    picker.focus();
    await userEvent.keyboard("{Enter}");
    const choices = await screen.findAllByRole("menuitemradio");
    expect(choices.map((c) => c.textContent)).toEqual(["한국어Korean", "日本語Japanese"]);
    expect(choices[0]).toHaveAttribute("aria-checked", "true");
    await userEvent.click(choices[1]);
    expect(update).toHaveBeenCalledWith({ nativeLanguage: "ja" });
    expect(box()).toHaveFocus();
  });
});

describe("ServiceBanner", () => {
  it.each([
    { name: "banned", state: { serviceReady: true, account: { id: "u", email: "a@b.c", nickname: "A", hasPassword: true, banned: true, bannedReason: "Spam." } }, text: "Reason: Spam. If you think this is a mistake, write to us in Help & support.", button: "Help & support", page: null },
    { name: "signed out", state: { serviceReady: false, account: null }, text: "Sign in to start translating.", button: "Sign in", page: "account" },
    { name: "other provider", state: { serviceReady: false, settings: { ...sampleSettings, provider: "custom" } }, text: "Set up your translation service to start.", button: "Open Settings", page: null },
  ])("$name", async ({ state, text, button, page }) => {
    useAppStore.setState(state as never);
    renderComposer();
    expect(screen.getByRole("status")).toHaveTextContent(text);
    await userEvent.click(screen.getByRole("button", { name: button }));
    if (button !== "Help & support") expect(useAppStore.getState()).toMatchObject({ settingsOpen: true, settingsPage: page });
  });

  it("shows nothing while the service is ready", () => {
    renderComposer();
    expect(screen.queryByRole("status")).toBeNull();
  });
});
