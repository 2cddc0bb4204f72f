// Marks of work in progress; they stand still when the system asks for less motion.
import { useEffect, useState, type ReactNode } from "react";
import { cx } from "../ui";
import "./motion.css";

export function WorkingMark({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <span aria-hidden className={cx("working-mark", className)}>
      {children}
    </span>
  );
}

export function WorkingWords({ children, className, lang }: { children: ReactNode; className?: string; lang?: string }) {
  return (
    <span lang={lang} className={cx("working-words", className)}>
      {children}
    </span>
  );
}

const REDUCED = "(prefers-reduced-motion: reduce)";

export function useReducedMotion(): boolean {
  const query = typeof window.matchMedia === "function" ? window.matchMedia(REDUCED) : null;
  const [reduced, setReduced] = useState(() => query?.matches ?? false);
  useEffect(() => {
    if (!query) return;
    const changed = () => setReduced(query.matches);
    query.addEventListener("change", changed);
    return () => query.removeEventListener("change", changed);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return reduced;
}

// A dot that breathes: the waiting and working sign of the cards.
export function BreathingDot() {
  return <WorkingMark className="size-2 rounded-full bg-accent" >{null}</WorkingMark>;
}
