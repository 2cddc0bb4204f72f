// One message of the thread: the user's own at the right, the rest at the left.
import type { SupportMessage } from "../backend/types";
import { useTexts } from "../texts/useTexts";
import { cx } from "../ui";
import { SupportPicture } from "./SupportPicture";

function when(createdAt: string): string {
  const date = new Date(createdAt);
  if (Number.isNaN(date.getTime())) return createdAt;
  return date.toLocaleString(undefined, { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" });
}

export function SupportMessageView({ message }: { message: SupportMessage }) {
  const texts = useTexts();
  const own = message.author === "USER";
  const author = own ? texts.supportYou : message.author === "AUTO" ? texts.supportAuto : texts.supportUs;
  return (
    <div data-author={message.author} className={cx("flex max-w-[85%] flex-col gap-1", own ? "items-end self-end" : "items-start self-start")}>
      <div className="text-xs text-fg-muted">
        {author} · {when(message.createdAt)}
      </div>
      {message.body !== "" && (
        <div
          className={cx(
            "rounded-xl px-3 py-2 text-sm whitespace-pre-wrap break-words select-text",
            own ? "bg-accent text-on-accent" : "bg-surface-muted text-fg",
          )}
        >
          {message.body}
        </div>
      )}
      {message.pictures.length > 0 && (
        <div className="flex flex-wrap gap-2">
          {message.pictures.map((id) => (
            <SupportPicture key={id} id={id} />
          ))}
        </div>
      )}
    </div>
  );
}
