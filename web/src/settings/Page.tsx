// The parts a settings page is made of: a heading, sections (an optional
// title, a card of rows divided by lines, an optional hint) and rows (a
// label, an optional hint, the control at the right).
import type { ReactNode } from "react";
import { words } from "../texts/Words";
import { cx } from "../ui";

export function PageHeading({ children }: { children: ReactNode }) {
  return <h2 className="mb-5 text-lg font-semibold">{words(children)}</h2>;
}

export function Section({ title, hint, children }: { title?: ReactNode; hint?: ReactNode; children: ReactNode }) {
  return (
    <section className="mb-6">
      {title && <h3 className="mb-2 text-sm font-medium text-fg-muted">{words(title)}</h3>}
      <div className="divide-y divide-line rounded-lg border border-line bg-surface">{children}</div>
      {hint && <p className="mt-2 text-xs text-fg-muted">{words(hint)}</p>}
    </section>
  );
}

export function Row({
  label,
  hint,
  htmlFor,
  children,
  className,
}: {
  label: ReactNode;
  hint?: ReactNode;
  htmlFor?: string;
  children?: ReactNode;
  className?: string;
}) {
  const Label = htmlFor ? "label" : "div";
  return (
    <div className={cx("flex min-h-12 items-center gap-4 px-4 py-3", className)}>
      <div className="min-w-0 flex-1">
        <Label htmlFor={htmlFor} className="block text-sm">
          {words(label)}
        </Label>
        {hint && <div className="mt-0.5 text-xs text-fg-muted">{words(hint)}</div>}
      </div>
      {children !== undefined && <div className="flex shrink-0 items-center gap-2">{children}</div>}
    </div>
  );
}
