// The pictures attached in the chat's message box: previewed at once,
// uploaded at once, and dropped with the box.
import { useCallback, useEffect, useRef, useState } from "react";
import { backend, toCommandError, type CommandError } from "../backend";
import { fittingPictures, pictureRefusal } from "./pictures";

export interface AttachedPicture {
  key: string;
  // A blob: address of the chosen file, released when the picture goes.
  preview: string;
  id: string | null;
  failure: CommandError | null;
}

export const isUploading = (picture: AttachedPicture) => picture.id === null && picture.failure === null;

export function useAttachedPictures() {
  const [pictures, setPictures] = useState<AttachedPicture[]>([]);
  // The list as of the last change, so attaching twice in a row counts both.
  const current = useRef<AttachedPicture[]>([]);
  const mounted = useRef(true);

  const change = useCallback((next: (list: AttachedPicture[]) => AttachedPicture[]) => {
    current.current = next(current.current);
    setPictures(current.current);
  }, []);

  const settle = useCallback(
    (key: string, outcome: Pick<AttachedPicture, "id" | "failure">) => {
      if (!mounted.current) return;
      change((list) => list.map((picture) => (picture.key === key ? { ...picture, ...outcome } : picture)));
    },
    [change],
  );

  const attach = useCallback(
    (files: readonly File[]) => {
      const taken = fittingPictures(current.current.length, files).map((file) => {
        const refusal = pictureRefusal(file);
        const picture: AttachedPicture = {
          key: crypto.randomUUID(),
          preview: URL.createObjectURL(file),
          id: null,
          failure: refusal ? { code: refusal, detail: null } : null,
        };
        return { file, picture };
      });
      if (taken.length === 0) return;
      change((list) => [...list, ...taken.map(({ picture }) => picture)]);
      for (const { file, picture } of taken) {
        if (picture.failure) continue;
        // The bytes go as an array: the web view cannot send a file's body
        // to the program directly.
        file
          .arrayBuffer()
          .then((bytes) => {
            // Removed, or the box closed, while its bytes were read.
            if (!mounted.current || !current.current.some((kept) => kept.key === picture.key)) return null;
            return backend.supportUpload(new Uint8Array(bytes), file.type);
          })
          .then(
            (id) => id !== null && settle(picture.key, { id, failure: null }),
            (error) => settle(picture.key, { id: null, failure: toCommandError(error) }),
          );
      }
    },
    [change, settle],
  );

  const remove = useCallback(
    (key: string) => {
      const gone = current.current.find((picture) => picture.key === key);
      if (gone) URL.revokeObjectURL(gone.preview);
      change((list) => list.filter((picture) => picture.key !== key));
    },
    [change],
  );

  // Drops the pictures with these keys; ones attached since stay.
  const drop = useCallback(
    (keys: readonly string[]) => {
      for (const picture of current.current) if (keys.includes(picture.key)) URL.revokeObjectURL(picture.preview);
      change((list) => list.filter((picture) => !keys.includes(picture.key)));
    },
    [change],
  );

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      for (const picture of current.current) URL.revokeObjectURL(picture.preview);
    };
  }, []);

  return { pictures, attach, remove, drop };
}
