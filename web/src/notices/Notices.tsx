// The hosted service's announcements, between the header and the conversation.
import { Megaphone, X } from "lucide-react";
import { useEffect, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { backend } from "../backend";
import type { Announcement } from "../backend/types";
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";
import { localStore, readDismissed, shownNotices, withDismissed, writeDismissed } from "./dismissed";

export const NOTICE_INTERVAL = 30 * 60 * 1000;

// Fetched at first showing, every 30 minutes, and anew when the language or
// the signed-in state changes; a failed fetch keeps what is shown.
function useAnnouncements(language: string, signedIn: boolean): Announcement[] {
  const [announcements, setAnnouncements] = useState<Announcement[]>([]);
  useEffect(() => {
    let gone = false;
    const fetch = () => {
      backend.announcements(language).then(
        (list) => {
          if (!gone) setAnnouncements(list);
        },
        () => {},
      );
    };
    fetch();
    const timer = setInterval(fetch, NOTICE_INTERVAL);
    return () => {
      gone = true;
      clearInterval(timer);
    };
  }, [language, signedIn]);
  return announcements;
}

export function Notices() {
  const t = useTexts();
  const { language, signedIn } = useAppStore(useShallow((s) => ({ language: s.interfaceLanguage, signedIn: s.account != null })));
  const announcements = useAnnouncements(language, signedIn);
  const [dismissed, setDismissed] = useState(() => readDismissed(localStore()));
  const shown = shownNotices(announcements, dismissed);
  if (shown.length === 0) return null;

  const dismiss = (id: string) => {
    const next = withDismissed(dismissed, id);
    setDismissed(next);
    writeDismissed(localStore(), next);
  };

  return (
    <div data-notices className="flex flex-col gap-2 px-4 pt-3">
      {shown.map((notice) => (
        <section
          key={notice.id}
          aria-label={notice.title}
          className="relative mx-auto flex w-full max-w-[46rem] gap-3 rounded-lg border border-line bg-surface p-3 pr-10 text-sm"
        >
          <Megaphone aria-hidden className="mt-0.5 size-4 shrink-0 text-accent" />
          <div className="min-w-0">
            <h2 className="truncate font-medium">{notice.title}</h2>
            <p className="mt-1 whitespace-pre-line text-fg-muted select-text">{notice.body}</p>
          </div>
          <button
            type="button"
            aria-label={t.dismiss}
            title={t.dismiss}
            onClick={() => dismiss(notice.id)}
            className="absolute top-2 right-2 inline-flex size-6 items-center justify-center rounded-md text-fg-muted hover:bg-surface-muted hover:text-fg"
          >
            <X aria-hidden className="size-4" />
          </button>
        </section>
      ))}
    </div>
  );
}
