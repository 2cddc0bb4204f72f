// A picture of the thread, fetched by its id as a data: address.
import { useEffect, useState } from "react";
import { backend } from "../backend";

type Shown = { kind: "loading" } | { kind: "gone" } | { kind: "shown"; src: string };

export function SupportPicture({ id }: { id: string }) {
  const [shown, setShown] = useState<Shown>({ kind: "loading" });
  useEffect(() => {
    let live = true;
    setShown({ kind: "loading" });
    backend.supportPicture(id).then(
      (src) => live && setShown({ kind: "shown", src }),
      () => live && setShown({ kind: "gone" }),
    );
    return () => {
      live = false;
    };
  }, [id]);
  if (shown.kind === "gone") return null;
  if (shown.kind === "loading")
    return <div data-testid="picture-loading" className="size-24 animate-pulse rounded-md bg-surface-muted motion-reduce:animate-none" />;
  return <img src={shown.src} alt="" className="max-h-48 max-w-60 rounded-md object-contain" />;
}
