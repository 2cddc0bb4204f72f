// A change of settings made outside the Settings dialog (the header's
// switches, the language picker, the sidebar's width) that could not be
// saved: the control went back, and this says why. The dialog shows its own.
import { CircleAlert, X } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Words } from "../texts/Words";

export function SettingsFailureNotice() {
  const t = useTexts();
  const { failure, settingsOpen } = useAppStore(useShallow((s) => ({ failure: s.settingsFailure, settingsOpen: s.settingsOpen })));
  if (!failure || settingsOpen) return null;
  return (
    <div className="px-4 pt-3">
      <section
        role="alert"
        className="relative mx-auto flex w-full max-w-[46rem] gap-3 rounded-lg border border-danger bg-danger-soft p-3 pr-10 text-sm text-danger"
      >
        <CircleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
        <p className="min-w-0 select-text">
          <Words text={errorText(t, failure)} />
        </p>
        <button
          type="button"
          aria-label={t.dismiss}
          title={t.dismiss}
          onClick={() => useAppStore.setState({ settingsFailure: null })}
          className="absolute top-2 right-2 inline-flex size-6 items-center justify-center rounded-md text-fg-muted hover:bg-surface-muted hover:text-fg"
        >
          <X aria-hidden className="size-4" />
        </button>
      </section>
    </div>
  );
}
