// Records a global shortcut: press the button, then the keys.
import { useEffect, useId, useRef, useState } from "react";
import { X } from "lucide-react";
import { backend } from "../backend";
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";
import { cx, IconButton } from "../ui";
import { acceleratorFor, keyCaps } from "./accelerator";

function pauseShortcuts(paused: boolean) {
  backend.pauseShortcuts(paused).catch((error: unknown) => console.warn("Could not pause the shortcuts", error));
}

export function ShortcutRecorder({
  value,
  onChange,
  labelledBy,
}: {
  value: string;
  onChange: (accelerator: string) => void;
  labelledBy?: string;
}) {
  const texts = useTexts();
  const platform = useAppStore((s) => s.platform);
  const [recording, setRecording] = useState(false);
  const id = useId();
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  useEffect(() => {
    if (!recording) return;
    // The current shortcuts must not fire while the new one is pressed.
    pauseShortcuts(true);
    const onKeyDown = (event: KeyboardEvent) => {
      // Caught before the dialog and the window's own keys see it.
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        setRecording(false);
        return;
      }
      const accelerator = acceleratorFor(event);
      if (accelerator === null) return;
      onChangeRef.current(accelerator);
      setRecording(false);
    };
    window.addEventListener("keydown", onKeyDown, { capture: true });
    return () => {
      window.removeEventListener("keydown", onKeyDown, { capture: true });
      pauseShortcuts(false);
    };
  }, [recording]);

  const caps = keyCaps(value, platform);
  return (
    <div className="flex items-center gap-1">
      <button
        type="button"
        id={id}
        // Named by its row's label and what it shows.
        aria-labelledby={labelledBy ? `${labelledBy} ${id}` : undefined}
        aria-pressed={recording}
        data-recording={recording || undefined}
        onClick={() => setRecording((r) => !r)}
        onBlur={() => setRecording(false)}
        className={cx(
          "inline-flex h-9 min-w-24 items-center justify-center gap-1 rounded-md border px-2.5 text-sm",
          recording ? "border-accent bg-accent-soft text-accent" : "border-line bg-surface hover:bg-surface-muted",
        )}
      >
        {recording ? (
          texts.shortcutRecording
        ) : caps.length === 0 ? (
          <span className="text-fg-muted">{texts.shortcutNone}</span>
        ) : (
          caps.map((cap, i) => (
            <kbd key={i} className="rounded border border-line bg-surface-muted px-1.5 py-0.5 font-sans text-xs">
              {cap}
            </kbd>
          ))
        )}
      </button>
      {value && !recording && (
        <IconButton label={texts.shortcutClear} icon={<X />} className="size-7" onClick={() => onChange("")} />
      )}
    </div>
  );
}
