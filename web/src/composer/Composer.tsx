// The message box under the conversation: what the user writes in their
// language, or the AI's reply they paste, goes to the conversation store.
import { ArrowUp, Square } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, type MouseEvent, type RefObject } from "react";
import { useShallow } from "zustand/react/shallow";
import { backend } from "../backend";
import type { Role } from "../backend/types";
import { useAppStore } from "../stores/app";
import { useAfterPaint } from "../stores/afterPaint";
import { useConversationStore, type ConversationState } from "../stores/conversation/store";
import { translationState } from "../stores/conversation/working";
import { useUnsentText } from "../stores/unsentText";
import { returnKeyName } from "../conversation/agents";
import { languageInText, useTexts } from "../texts/useTexts";
import { IconButton, cx } from "../ui";
import { LanguagePicker } from "./LanguagePicker";
import { sendsOnKey } from "./sendKey";
import { ServiceBanner } from "./ServiceBanner";
import { Words } from "../texts/Words";

export const COMPOSER_MAX = 200;

// A failed or odd answer counts as the user's own language.
async function directionOf(text: string): Promise<Role> {
  try {
    return (await backend.detectDirection(text)) === "ai" ? "ai" : "me";
  } catch {
    return "me";
  }
}

// Takes the focus unless the user is typing in another field.
function useFocusOnShow(box: RefObject<HTMLTextAreaElement | null>) {
  useEffect(() => {
    const take = () => {
      const active = document.activeElement;
      if (active instanceof HTMLTextAreaElement || active instanceof HTMLInputElement) return;
      box.current?.focus();
    };
    take();
    window.addEventListener("focus", take);
    return () => window.removeEventListener("focus", take);
  }, [box]);
}

const isTranslating = (s: ConversationState) => translationState(s.messages).working;

export function Composer({ centred = false }: { centred?: boolean }) {
  const t = useTexts();
  const { nativeLanguage, languages, platform } = useAppStore(
    useShallow((s) => ({ nativeLanguage: s.settings.nativeLanguage, languages: s.languages, platform: s.platform })),
  );
  const { send, stop } = useConversationStore(useShallow((s) => ({ send: s.send, stop: s.stop })));
  // The stop button comes and goes after the conversation's paint.
  const translating = useAfterPaint(useConversationStore, isTranslating);
  // Shared by both forms of the box and kept while the window is away.
  const { text, setText } = useUnsentText();
  const box = useRef<HTMLTextAreaElement>(null);
  // Text kept from before starts with the caret after it, to write on.
  useLayoutEffect(() => {
    const el = box.current;
    el?.setSelectionRange(el.value.length, el.value.length);
  }, []);
  useFocusOnShow(box);

  // As tall as its text, up to the limit; beyond it the box scrolls.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, COMPOSER_MAX)}px`;
    el.style.overflowY = el.scrollHeight > COMPOSER_MAX ? "auto" : "hidden";
  }, [text]);

  const blank = text.trim() === "";
  const submit = async () => {
    const value = text;
    if (value.trim() === "") return;
    setText("");
    const role = await directionOf(value);
    await send(value, role);
  };

  const focusBox = (event: MouseEvent) => {
    if (!(event.target as HTMLElement).closest("button")) box.current?.focus();
  };

  const returnKey = returnKeyName(platform);
  const stops = blank && translating;

  return (
    <div data-composer className={cx("mx-auto w-full max-w-[46rem]", !centred && "px-8 pb-2.5")}>
      <ServiceBanner />
      <div
        onClick={focusBox}
        className="flex cursor-text flex-col gap-1 rounded-xl border border-line bg-surface p-2 shadow-raised focus-within:border-line-strong"
      >
        <textarea
          ref={box}
          data-message-box
          rows={1}
          lang={nativeLanguage}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            const facts = { key: event.key, shiftKey: event.shiftKey, isComposing: event.nativeEvent.isComposing, keyCode: event.keyCode };
            if (!sendsOnKey(facts)) return;
            event.preventDefault();
            void submit();
          }}
          placeholder={t.placeholder(languageInText(nativeLanguage, languages))}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          className={cx(
            "w-full resize-none bg-transparent px-1.5 py-1.5 text-sm leading-6 outline-none placeholder:text-fg-faint",
            centred ? "min-h-[68px]" : "min-h-9",
          )}
          style={{ maxHeight: COMPOSER_MAX }}
        />
        <div className="flex items-center justify-between">
          <LanguagePicker />
          {stops ? (
            <IconButton
              label={t.stop}
              icon={<Square fill="currentColor" />}
              onClick={stop}
              tooltipSide="top"
              className="rounded-full bg-fg text-bg hover:bg-fg hover:text-bg"
            />
          ) : (
            <IconButton
              label={t.translate}
              icon={<ArrowUp />}
              onClick={() => void submit()}
              disabled={blank}
              tooltipSide="top"
              className="rounded-full bg-accent text-on-accent hover:bg-accent-hover hover:text-on-accent"
            />
          )}
        </div>
      </div>
      {!centred && (
        <p className="mt-1.5 text-center text-xs text-fg-faint">
          <Words text={t.composerHint(returnKey)} />
        </p>
      )}
    </div>
  );
}
