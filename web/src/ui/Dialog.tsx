import type { ComponentProps, ReactNode } from "react";
import { X } from "lucide-react";
import { Dialog as D } from "radix-ui";
import { words } from "../texts/Words";
import { cx } from "./cx";

export const Dialog = D.Root;
export const DialogTrigger = D.Trigger;
export const DialogClose = D.Close;
export const DialogTitle = ({ className, children, ...props }: ComponentProps<typeof D.Title>) => (
  <D.Title className={cx("text-base font-semibold", className)} {...props}>
    {words(children)}
  </D.Title>
);
export const DialogDescription = ({ className, children, ...props }: ComponentProps<typeof D.Description>) => (
  <D.Description className={cx("text-sm text-fg-muted", className)} {...props}>
    {words(children)}
  </D.Description>
);

export type DialogContentProps = ComponentProps<typeof D.Content> & {
  // Accessible name of the corner close button; none is drawn without it.
  closeLabel?: string;
  // Dims the page further, as a picture shown larger wants.
  dimsMore?: boolean;
  children: ReactNode;
};

export function DialogContent({ className, closeLabel, dimsMore = false, children, ...props }: DialogContentProps) {
  return (
    <D.Portal>
      <D.Overlay data-dialog-overlay className={cx("fixed inset-0 z-40 animate-fade-in", dimsMore ? "bg-overlay-strong" : "bg-overlay")} />
      <D.Content
        className={cx(
          "fixed top-1/2 left-1/2 z-40 max-h-[calc(100vh-2rem)] w-[calc(100vw-2rem)] max-w-lg -translate-x-1/2 -translate-y-1/2",
          "overflow-auto rounded-xl border border-line bg-surface-raised p-5 shadow-dialog animate-pop-in",
          className,
        )}
        {...props}
      >
        {children}
        {closeLabel && (
          <D.Close
            aria-label={closeLabel}
            className="absolute top-3 right-3 inline-flex size-7 items-center justify-center rounded-md text-fg-muted hover:bg-surface-muted hover:text-fg"
          >
            <X className="size-4" aria-hidden />
          </D.Close>
        )}
      </D.Content>
    </D.Portal>
  );
}
