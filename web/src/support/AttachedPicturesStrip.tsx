// The pictures waiting in the message box, each with a button that removes it.
import { X } from "lucide-react";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { cx, Tooltip } from "../ui";
import { Spinner } from "./Spinner";
import { isUploading, type AttachedPicture } from "./useAttachedPictures";

export function AttachedPicturesStrip({ pictures, onRemove }: { pictures: AttachedPicture[]; onRemove: (key: string) => void }) {
  const texts = useTexts();
  if (pictures.length === 0) return null;
  return (
    <ul className="flex gap-2" aria-label={texts.supportAttach}>
      {pictures.map((picture) => {
        const uploading = isUploading(picture);
        const failure = picture.failure ? errorText(texts, picture.failure) : null;
        const preview = (
          <div className="relative size-14">
            <img
              src={picture.preview}
              alt=""
              className={cx("size-14 rounded-md border border-line object-cover", (uploading || failure) && "opacity-40")}
            />
            {uploading && <Spinner className="absolute inset-0 m-auto" />}
          </div>
        );
        return (
          <li
            key={picture.key}
            className="relative"
            data-state={uploading ? "uploading" : failure ? "failed" : "uploaded"}
            aria-label={failure ?? undefined}
          >
            {failure ? <Tooltip label={failure}>{preview}</Tooltip> : preview}
            <button
              type="button"
              aria-label={texts.cancel}
              onClick={() => onRemove(picture.key)}
              className="absolute -top-1.5 -right-1.5 inline-flex size-5 items-center justify-center rounded-full border border-line bg-surface-raised text-fg-muted shadow hover:text-fg"
            >
              <X className="size-3" aria-hidden />
            </button>
          </li>
        );
      })}
    </ul>
  );
}
