// "Help & support": the chat while signed in, an e-mail form while signed out,
// and while a saved sign-in cannot be checked, that the service is out of
// reach. The body exists only while the dialog is open, so each opening
// starts afresh.
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { useTexts } from "../texts/useTexts";
import { cx, Dialog, DialogContent, DialogDescription, DialogTitle } from "../ui";
import { SignedOutSupportForm } from "./SignedOutSupportForm";
import { Spinner } from "./Spinner";
import { SupportChat } from "./SupportChat";
import { SupportUnreachable } from "./SupportUnreachable";

export function SupportDialog() {
  const texts = useTexts();
  const open = useSupportStore((state) => state.open);
  const show = useSupportStore((state) => state.show);
  const { account, failure } = useAppStore(useShallow((state) => ({ account: state.account, failure: state.accountFailure })));
  // Only an answer says this computer is signed out.
  const signedIn = Boolean(account);
  const signedOut = account === null;
  const description = signedIn ? texts.supportIntro : signedOut ? texts.supportSignedOutBody : failure ? texts.supportUnavailable : "";
  return (
    <Dialog open={open} onOpenChange={show}>
      {open && (
        <DialogContent
          closeLabel={texts.cancel}
          // The chat and the form fill it; the state out of reach is a few lines.
          className={cx("flex max-w-[560px]! flex-col gap-3", (signedIn || signedOut) && "h-[min(640px,calc(100vh-2rem))]")}
        >
          <div className="pr-8">
            <DialogTitle>{texts.support}</DialogTitle>
            <DialogDescription className="mt-1">
              {description}
            </DialogDescription>
          </div>
          {signedIn ? (
            <SupportChat />
          ) : signedOut ? (
            <SignedOutSupportForm done={() => show(false)} />
          ) : failure ? (
            <SupportUnreachable failure={failure} />
          ) : (
            <Spinner className="m-auto text-fg-muted" />
          )}
        </DialogContent>
      )}
    </Dialog>
  );
}
