// The chat with customer service while signed in.
import { ImagePlus } from "lucide-react";
import { useEffect, useId, useRef, useState, type ClipboardEvent, type KeyboardEvent } from "react";
import { backend, type CommandError } from "../backend";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, Switch, Tooltip } from "../ui";
import { textAfterSend } from "./afterSend";
import { AttachedPicturesStrip } from "./AttachedPicturesStrip";
import { PICTURE_TYPES, PICTURES_MAX } from "./pictures";
import { Spinner } from "./Spinner";
import { SupportMessageView } from "./SupportMessageView";
import { SupportUnreachable } from "./SupportUnreachable";
import { isUploading, useAttachedPictures } from "./useAttachedPictures";
import { useSupportThread } from "./useSupportThread";
import { Words } from "../texts/Words";

// `onOutOfReach` hears why the service cannot be reached, and null once it
// answers: the dialog then says so in its own words.
export function SupportChat({ onOutOfReach }: { onOutOfReach?: (failure: CommandError | null) => void }) {
  const texts = useTexts();
  const { thread, error, outOfReach, read, show, fail } = useSupportThread();
  const { pictures, attach, remove, drop } = useAttachedPictures();
  const [text, setText] = useState("");
  // On at first: the log holds no text the user translated.
  const [includeLog, setIncludeLog] = useState(true);
  const [sending, setSending] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const messagesEnd = useRef<HTMLDivElement>(null);
  const logSwitch = useId();
  const logHint = useId();

  useEffect(() => {
    onOutOfReach?.(outOfReach);
  }, [outOfReach, onOutOfReach]);

  const count = thread?.messages.length ?? 0;
  useEffect(() => {
    messagesEnd.current?.scrollIntoView?.({ block: "end" });
  }, [count]);

  const uploaded = pictures.filter((picture) => picture.id !== null).map((picture) => picture.id as string);
  const canSend = !sending && !pictures.some(isUploading) && (text.trim() !== "" || uploaded.length > 0);

  const send = async () => {
    if (!canSend) return;
    setSending(true);
    // The box stays open for typing and attaching while the message goes:
    // only what it held now is cleared afterwards.
    const sentText = text;
    const sentPictures = pictures.map((picture) => picture.key);
    try {
      show(await backend.supportSend(sentText.trim(), uploaded, includeLog, useAppStore.getState().interfaceLanguage));
      setText((now) => textAfterSend(sentText, now));
      drop(sentPictures);
    } catch (failure) {
      fail(failure);
    } finally {
      setSending(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void send();
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const images = Array.from(event.clipboardData.files).filter((file) => file.type.startsWith("image/"));
    if (images.length === 0) return;
    event.preventDefault();
    attach(images);
  };

  // What is typed and attached stays for the chat's return.
  if (outOfReach) return <SupportUnreachable failure={outOfReach} onRetry={read} />;

  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3">
      <div className="flex min-h-40 flex-1 flex-col gap-3 overflow-y-auto rounded-lg border border-line bg-surface p-3" data-testid="support-messages">
        {thread === null ? (
          error ? (
            <p role="alert" className="m-auto text-center text-sm text-danger">
              <Words text={errorText(texts, error)} />
            </p>
          ) : (
            <Spinner className="m-auto" />
          )
        ) : (
          <>
            {thread.hours !== "" && (
              <p className="text-center text-xs text-fg-muted">
                <Words text={texts.supportHours(thread.hours)} />
              </p>
            )}
            {thread.messages.length === 0 ? (
              <p className="m-auto text-center text-sm text-fg-muted">
                <Words text={texts.supportEmpty} />
              </p>
            ) : (
              thread.messages.map((message) => <SupportMessageView key={message.id} message={message} />)
            )}
          </>
        )}
        <div ref={messagesEnd} />
      </div>

      <div className="flex flex-col gap-2">
        <AttachedPicturesStrip pictures={pictures} onRemove={remove} />
        <textarea
          rows={3}
          value={text}
          placeholder={texts.supportPlaceholder}
          aria-label={texts.supportPlaceholder}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
          className="w-full resize-none rounded-lg border border-line bg-surface px-3 py-2 text-sm text-fg placeholder:text-fg-faint"
        />
        {thread !== null && error && (
          <p role="alert" className="text-sm text-danger">
            <Words text={errorText(texts, error)} />
          </p>
        )}
        <div className="flex items-start gap-3">
          <input
            ref={fileInput}
            type="file"
            hidden
            multiple
            accept={PICTURE_TYPES.join(",")}
            data-testid="support-file-input"
            onChange={(event) => {
              attach(Array.from(event.target.files ?? []));
              // The same file may be chosen again.
              event.target.value = "";
            }}
          />
          <Tooltip label={texts.supportPicturesHint} side="top">
            <Button size="sm" variant="ghost" className="shrink-0" disabled={pictures.length >= PICTURES_MAX} onClick={() => fileInput.current?.click()}>
              <ImagePlus className="size-4" aria-hidden />
              {texts.supportAttach}
            </Button>
          </Tooltip>
          <div className="flex min-w-0 items-start gap-2">
            <Switch id={logSwitch} aria-describedby={logHint} checked={includeLog} onCheckedChange={setIncludeLog} className="mt-px" />
            <div className="min-w-0 text-xs">
              <label htmlFor={logSwitch} className="text-fg">
                {texts.supportIncludeLog}
              </label>
              <p id={logHint} className="text-fg-muted">
                <Words text={texts.supportIncludeLogHint} />
              </p>
            </div>
          </div>
          <Button variant="primary" size="sm" className="ml-auto shrink-0" disabled={!canSend} onClick={() => void send()}>
            {sending && <Spinner />}
            {texts.supportSend}
          </Button>
        </div>
      </div>
    </div>
  );
}
