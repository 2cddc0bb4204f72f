// "Help & support": the chat while signed in, an e-mail form while signed out.
// The body exists only while the dialog is open, so each opening starts afresh.
import { useAppStore } from "../stores/app";
import { useSupportStore } from "../stores/support";
import { useTexts } from "../texts/useTexts";
import { Dialog, DialogContent, DialogDescription, DialogTitle } from "../ui";
import { SignedOutSupportForm } from "./SignedOutSupportForm";
import { SupportChat } from "./SupportChat";

export function SupportDialog() {
  const texts = useTexts();
  const open = useSupportStore((state) => state.open);
  const show = useSupportStore((state) => state.show);
  const signedIn = useAppStore((state) => Boolean(state.account));
  return (
    <Dialog open={open} onOpenChange={show}>
      {open && (
        <DialogContent
          closeLabel={texts.cancel}
          className="flex h-[min(640px,calc(100vh-2rem))] max-w-[560px]! flex-col gap-3"
        >
          <div className="pr-8">
            <DialogTitle>{texts.support}</DialogTitle>
            <DialogDescription className="mt-1">{signedIn ? texts.supportIntro : texts.supportSignedOutBody}</DialogDescription>
          </div>
          {signedIn ? <SupportChat /> : <SignedOutSupportForm done={() => show(false)} />}
        </DialogContent>
      )}
    </Dialog>
  );
}
