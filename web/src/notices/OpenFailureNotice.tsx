// A conversation that could not be opened, or whose saved translations could
// not be read (the session then shows from its records): what went wrong, in
// the user's words. The detail (a reader's English, "unknown variant…") is
// for the log.
import { useEffect } from "react";
import { CircleAlert, X } from "lucide-react";
import { useConversationStore } from "../stores/conversation/store";
import { errorLogText, errorText } from "../texts/errorText";
import { textsFor, useTexts } from "../texts/useTexts";
import { Words } from "../texts/Words";

export function OpenFailureNotice() {
  const t = useTexts();
  const failure = useConversationStore((s) => s.openFailure);
  useEffect(() => {
    if (failure) console.warn("Could not open the conversation:", errorLogText(textsFor("en"), failure));
  }, [failure]);
  if (!failure) return null;
  return (
    <div className="px-4 pt-3">
      <section
        role="alert"
        data-open-failure
        className="relative mx-auto flex w-full max-w-[46rem] gap-3 rounded-lg border border-danger bg-danger-soft p-3 pr-10 text-sm text-danger"
      >
        <CircleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
        <p className="min-w-0 select-text">
          <Words text={errorText(t, { code: failure.code, detail: null })} />
        </p>
        <button
          type="button"
          aria-label={t.dismiss}
          title={t.dismiss}
          onClick={() => useConversationStore.getState().dismissOpenFailure()}
          className="absolute top-2 right-2 inline-flex size-6 items-center justify-center rounded-md text-fg-muted hover:bg-surface-muted hover:text-fg"
        >
          <X aria-hidden className="size-4" />
        </button>
      </section>
    </div>
  );
}
