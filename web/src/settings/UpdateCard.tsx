// The app's name and version, and the update status with its button.
import { Check } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { offeredUpdate, useUpdateStore } from "../stores/update";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button } from "../ui";
import { Words } from "../texts/Words";

export function UpdateCard() {
  const texts = useTexts();
  const version = useAppStore((s) => s.version);
  const { available, phase, upToDate } = useUpdateStore(
    useShallow((s) => ({ available: offeredUpdate(s), phase: s.phase, upToDate: s.upToDate })),
  );
  const checking = phase.kind === "checking";
  // The new version is in place: nothing to check until the app starts again.
  const restartFailed = phase.kind === "restartFailed";

  let status = null;
  if (checking) status = <span className="text-fg-muted">{texts.update.checking}</span>;
  // A build without updates is a fact to state, not a failure.
  else if (phase.kind === "failed" && phase.error.code === "updates_unavailable")
    status = (
      <span className="text-fg-muted">
        <Words text={errorText(texts, phase.error)} />
      </span>
    );
  else if (phase.kind === "failed" || restartFailed)
    status = (
      <span className="text-danger select-text">
        <Words text={errorText(texts, phase.error)} />
      </span>
    );
  else if (available)
    status = (
      <span className="text-accent">
        <Words text={texts.update.available(available.version)} />
      </span>
    );
  else if (upToDate)
    status = (
      <span className="inline-flex items-center gap-1 text-fg-muted">
        <Check className="size-3.5 text-success" aria-hidden />
        <Words text={texts.update.upToDate} />
      </span>
    );

  return (
    <div className="mb-6 flex items-center gap-4 rounded-lg border border-line bg-surface p-4" data-update-card>
      <img src="/kavo-icon.svg" alt="" className="size-12" />
      <div className="min-w-0 flex-1">
        <div className="font-semibold">Kavo</div>
        <div className="text-sm text-fg-muted">{`${texts.update.version} ${version}`}</div>
        {status && <div className="mt-0.5 text-sm">{status}</div>}
      </div>
      {available ? (
        <Button variant="primary" onClick={() => useUpdateStore.getState().showPrompt()}>
          {texts.update.show}
        </Button>
      ) : (
        <Button disabled={checking || restartFailed} onClick={() => void useUpdateStore.getState().check(true)}>
          {texts.update.check}
        </Button>
      )}
    </div>
  );
}
