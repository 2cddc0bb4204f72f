// Offers the update found by the last check. A mandatory update, or one being
// installed, cannot be dismissed; otherwise dismissing it means "Later".
// Where the app cannot replace itself, the update is offered through the
// website instead (the dialog says so when no app could open it), and never
// locks the window; after a failed restart the dialog says so and closes.
import { ExternalLink } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import { LinkFailure } from "../links/LinkFailure";
import { useOpenLink } from "../links/useOpenLink";
import { useAppStore } from "../stores/app";
import { useUpdateStore } from "../stores/update";
import { errorText } from "../texts/errorText";
import { joinSentences } from "../texts/sentences";
import { useTexts } from "../texts/useTexts";
import { Button, Dialog, DialogContent, DialogDescription, DialogTitle, Progress } from "../ui";
import { Spinner } from "../support/Spinner";
import { downloadPercent } from "./progress";
import { Words } from "../texts/Words";

export function UpdateDialog() {
  const texts = useTexts();
  const version = useAppStore((state) => state.version);
  const { available, promptOpen, phase, install, later, dismiss, openWebsite } = useUpdateStore(
    useShallow((state) => ({
      available: state.available,
      promptOpen: state.promptOpen,
      phase: state.phase,
      install: state.install,
      later: state.later,
      dismiss: state.dismiss,
      openWebsite: state.openWebsite,
    })),
  );
  const website = useOpenLink();
  if (!available) return null;

  const installing = phase.kind === "installing";
  const restartFailed = phase.kind === "restartFailed";
  // Only an install in place can be mandatory: the window is never locked
  // behind one that would fail, nor behind one already done.
  const locks = available.mandatory && available.installable && !restartFailed;
  const closable = !locks && !installing;
  // "Later" is what closing means, except where no later applies.
  const closesWithoutLater = available.mandatory || restartFailed;
  const notes = available.notes.trim();
  const keepOpen = (event: Event) => {
    if (!closable) event.preventDefault();
  };
  const failure = phase.kind === "failed" || phase.kind === "restartFailed" ? phase.error : null;

  return (
    <Dialog open={promptOpen} onOpenChange={(open) => !open && closable && dismiss()}>
      <DialogContent
        closeLabel={closable ? (closesWithoutLater ? texts.close : texts.cancel) : undefined}
        className="flex max-w-[460px]! flex-col gap-4"
        onEscapeKeyDown={keepOpen}
        onPointerDownOutside={keepOpen}
        onInteractOutside={keepOpen}
        // The failure's text says the rest.
        {...(restartFailed ? { "aria-describedby": undefined } : {})}
      >
        <div className="pr-8">
          <DialogTitle>
            {restartFailed
              ? texts.update.installed(available.version)
              : available.mandatory
                ? texts.update.titleMandatory(available.version)
                : texts.update.title(available.version)}
          </DialogTitle>
          {/* Once installed, what the running version is or was asked to be no longer matters. */}
          {!restartFailed && (
            <DialogDescription className="mt-1">
              {joinSentences([
                available.mandatory ? texts.update.mandatoryHint : "",
                texts.update.current(version),
                available.installable ? "" : texts.update.manual,
              ])}
            </DialogDescription>
          )}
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
        {failure && (
          <p role="alert" className="text-sm text-danger select-text">
            <Words text={errorText(texts, failure)} />
          </p>
        )}
        {website.failure && (
          <p className="text-sm">
            <LinkFailure failure={website.failure} />
          </p>
        )}
        <div className="flex justify-end gap-2">
          {restartFailed ? (
            <Button variant="primary" onClick={dismiss}>
              {texts.close}
            </Button>
          ) : (
            <>
              {!available.mandatory && (
                <Button disabled={installing} onClick={later}>
                  {texts.update.later}
                </Button>
              )}
              {available.installable ? (
                <Button variant="primary" disabled={installing} onClick={() => void install()}>
                  {installing && <Spinner />}
                  {phase.kind === "failed" ? texts.update.retry : texts.update.now}
                </Button>
              ) : (
                <Button variant="primary" onClick={() => void website.attempt(openWebsite)}>
                  <ExternalLink className="size-4" aria-hidden />
                  {texts.update.website}
                </Button>
              )}
            </>
          )}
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
        <Words text={finishing ? texts.update.installing : texts.update.downloading(percent)} />
      </p>
    </div>
  );
}
