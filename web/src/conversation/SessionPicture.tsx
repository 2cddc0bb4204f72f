// A picture of the agent's session, loaded through the shared cache while a
// session is shown, opened larger in a dialog.
import { useEffect, useState } from "react";
import type { Picture } from "../backend/types";
import { useTexts } from "../texts/useTexts";
import { Dialog, DialogContent, DialogTitle, DialogTrigger } from "../ui";
import { watchPicture } from "./pictureCache";
import { useConversationScope } from "./scope";
import { Words } from "../texts/Words";

type Loaded = { key: string; url: string | null };

export function SessionPicture({ picture, name }: { picture: Picture; name?: string }) {
  const texts = useTexts();
  const { session, pictures } = useConversationScope();
  const key = session ? `${session.agent}:${session.id}:${picture.at}:${picture.block}:${picture.file ?? ""}` : "";
  const [loaded, setLoaded] = useState<Loaded | null>(null);

  useEffect(() => {
    if (!session) return;
    // A result that arrives after the view went away or the picture changed is ignored.
    let live = true;
    const stop = watchPicture(pictures, session.agent, session.id, picture, (url) => {
      const show = () => live && setLoaded({ key, url });
      // Decoded first, the thumbnail takes its full height at once: a list
      // kept at its bottom does not see it shrink to nothing and grow again.
      const image = url === null ? null : new Image();
      if (!image || typeof image.decode !== "function") return void show();
      image.src = url as string;
      image.decode().then(show, show);
    });
    return () => {
      live = false;
      stop();
    };
    // The key names the picture and the session.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  if (!session) return null;
  if (!loaded || loaded.key !== key) {
    return <div aria-busy className="h-24 w-40 animate-pulse rounded-lg bg-surface-muted" />;
  }
  if (loaded.url === null) {
    return (
      <p className="text-[13px] text-fg-muted">
        <Words text={texts.pictureGone} />
      </p>
    );
  }
  const label = texts.showPicture;
  return (
    <Dialog>
      <DialogTrigger asChild>
        <button
          type="button"
          aria-label={label}
          data-session-picture
          className="block max-w-full overflow-hidden rounded-lg border border-line hover:border-line-strong"
        >
          <img src={loaded.url} alt={name ?? ""} className="block max-h-56 w-auto max-w-full object-contain" />
        </button>
      </DialogTrigger>
      {/* The close button keeps a strip of its own above the picture. */}
      <DialogContent dimsMore className="w-auto! max-w-[92vw]! p-2! pt-11!" closeLabel={texts.close} aria-describedby={undefined}>
        <DialogTitle className="sr-only">{name || label}</DialogTitle>
        <img src={loaded.url} alt={name ?? ""} className="block max-h-[calc(86vh-2.25rem)] max-w-[calc(92vw-1rem)] object-contain" />
      </DialogContent>
    </Dialog>
  );
}
