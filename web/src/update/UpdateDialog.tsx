// Offers the update found by the last check. A mandatory update, or one being
// installed, cannot be dismissed; otherwise dismissing it means "Later".
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { useUpdateStore } from "../stores/update";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { Button, Dialog, DialogContent, DialogDescription, DialogTitle, Progress } from "../ui";
import { Spinner } from "../support/Spinner";
import { downloadPercent } from "./progress";

export function UpdateDialog() {
  const texts = useTexts();
  const version = useAppStore((state) => state.version);
  const { available, promptOpen, phase, install, later } = useUpdateStore(
    useShallow((state) => ({
      available: state.available,
      promptOpen: state.promptOpen,
      phase: state.phase,
      install: state.install,
      later: state.later,
    })),
  );
  if (!available) return null;

  const installing = phase.kind === "installing";
  const closable = !available.mandatory && !installing;
  const notes = available.notes.trim();
  const keepOpen = (event: Event) => {
    if (!closable) event.preventDefault();
  };

  return (
    <Dialog open={promptOpen} onOpenChange={(open) => !open && closable && later()}>
      <DialogContent
        closeLabel={closable ? texts.cancel : undefined}
        className="flex max-w-[460px]! flex-col gap-4"
        onEscapeKeyDown={keepOpen}
        onPointerDownOutside={keepOpen}
        onInteractOutside={keepOpen}
      >
        <div className="pr-8">
          <DialogTitle>
            {available.mandatory ? texts.update.titleMandatory(available.version) : texts.update.title(available.version)}
          </DialogTitle>
          <DialogDescription className="mt-1">
            {available.mandatory && `${texts.update.mandatoryHint} `}
            {texts.update.current(version)}
          </DialogDescription>
        </div>
        {notes !== "" && (
          <section className="flex flex-col gap-1.5">
            <h3 className="text-sm font-medium text-fg">{texts.update.whatsNew}</h3>
            <div className="max-h-56 overflow-y-auto rounded-lg border border-line bg-surface p-3 text-sm whitespace-pre-wrap select-text">
              {notes}
            </div>
          </section>
        )}
        {phase.kind === "installing" && <InstallProgress progress={phase.progress} />}
        {phase.kind === "failed" && (
          <p role="alert" className="text-sm text-danger">
            {errorText(texts, phase.error)}
          </p>
        )}
        <div className="flex justify-end gap-2">
          {!available.mandatory && (
            <Button disabled={installing} onClick={later}>
              {texts.update.later}
            </Button>
          )}
          <Button variant="primary" disabled={installing} onClick={() => void install()}>
            {installing && <Spinner />}
            {phase.kind === "failed" ? texts.update.retry : texts.update.now}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function InstallProgress({ progress }: { progress: Parameters<typeof downloadPercent>[0] }) {
  const texts = useTexts();
  const finishing = progress?.kind === "installing";
  const percent = downloadPercent(progress);
  return (
    <div className="flex flex-col gap-1.5" data-testid="update-progress">
      <Progress value={finishing ? 100 : (percent ?? 0)} label={texts.update.now} />
      <p className="text-xs text-fg-muted" aria-live="polite">
        {finishing ? texts.update.installing : texts.update.downloading(percent)}
      </p>
    </div>
  );
}
