// Conversations that could not be written: the program keeps them and tries
// again; until one lands, the window says so and why, and that quitting now
// would lose them.
import { CircleAlert } from "lucide-react";
import { useEffect } from "react";
import { useSaveStateStore } from "../stores/saveState";
import { useTexts } from "../texts/useTexts";
import { Words } from "../texts/Words";
import { saveFailureText } from "./saveFailureText";

export function SaveFailureNotice() {
  const t = useTexts();
  const state = useSaveStateStore((s) => s.state);
  useEffect(() => {
    void useSaveStateStore.getState().refresh();
  }, []);
  if (!state.failing) return null;
  return (
    <div className="px-4 pt-3">
      <section
        role="alert"
        data-save-failure={state.reason ?? "other"}
        className="mx-auto flex w-full max-w-[46rem] gap-3 rounded-lg border border-danger bg-danger-soft p-3 text-sm text-danger"
      >
        <CircleAlert aria-hidden className="mt-0.5 size-4 shrink-0" />
        <p className="min-w-0 select-text">
          <Words text={saveFailureText(t, state)} />
        </p>
      </section>
    </div>
  );
}
