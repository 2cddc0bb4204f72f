// "Help & support": the chat while signed in, an e-mail form while signed out,
// and while the service cannot be asked (a saved sign-in that cannot be
// checked, or a chat that lost the service), that it is out of reach. The
// body exists only while the dialog is open, so each opening starts afresh.
import { useState } from "react";
import { useShallow } from "zustand/react/shallow";
import type { CommandError } from "../backend";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { useTexts } from "../texts/useTexts";
import { cx, Dialog, DialogContent, DialogDescription, DialogTitle } from "../ui";
import { SignedOutSupportForm } from "./SignedOutSupportForm";
import { Spinner } from "./Spinner";
import { SupportChat } from "./SupportChat";
import { SupportUnreachable } from "./SupportUnreachable";

export function SupportDialog() {
  const open = useSupportStore((state) => state.open);
  const show = useSupportStore((state) => state.show);
  return (
    <Dialog open={open} onOpenChange={show}>
      {open && <SupportContent done={() => show(false)} />}
    </Dialog>
  );
}

function SupportContent({ done }: { done: () => void }) {
  const texts = useTexts();
  const { account, failure } = useAppStore(useShallow((state) => ({ account: state.account, failure: state.accountFailure })));
  // Why the chat cannot reach the service now; null while it can.
  const [chatFailure, setChatFailure] = useState<CommandError | null>(null);
  // Only an answer says this computer is signed out.
  const signedIn = Boolean(account);
  const signedOut = account === null;
  const unreachable = signedIn ? chatFailure : signedOut ? null : failure;
  const description = unreachable ? texts.supportUnavailable : signedIn ? texts.supportIntro : signedOut ? texts.supportSignedOutBody : "";
  return (
    <DialogContent
      closeLabel={texts.cancel}
      // The chat and the form fill it; the state out of reach is a few lines.
      className={cx("flex max-w-[560px]! flex-col gap-3", !unreachable && (signedIn || signedOut) && "h-[min(640px,calc(100vh-2rem))]")}
    >
      <div className="pr-8">
        <DialogTitle>{texts.support}</DialogTitle>
        <DialogDescription className="mt-1">{description}</DialogDescription>
      </div>
      {signedIn ? (
        <SupportChat onOutOfReach={setChatFailure} />
      ) : signedOut ? (
        <SignedOutSupportForm done={done} />
      ) : failure ? (
        <SupportUnreachable failure={failure} onRetry={() => useAppStore.getState().refreshAccount()} />
      ) : (
        <Spinner className="m-auto text-fg-muted" />
      )}
    </DialogContent>
  );
}
