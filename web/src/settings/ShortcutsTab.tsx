// The two global shortcuts, recorded in place.
import { useEffect, useId, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { backend } from "../backend";
import type { Shortcuts } from "../backend/types";
import { useAppStore } from "../stores/app";
import { languageInText, useTexts } from "../texts/useTexts";
import { AccessibilityRow } from "./AccessibilityRow";
import { Section } from "./Page";
import { ShortcutRecorder } from "./ShortcutRecorder";
import { Words } from "../texts/Words";

function RecorderRow({ label, value, onChange }: { label: string; value: string; onChange: (value: string) => void }) {
  const labelId = useId();
  return (
    <div className="flex min-h-12 items-center gap-4 px-4 py-3">
      <div id={labelId} className="min-w-0 flex-1 text-sm">
        <Words text={label} />
      </div>
      <ShortcutRecorder value={value} onChange={onChange} labelledBy={labelId} />
    </div>
  );
}

// The grabs need an X11 display; the program reads the selection only there
// too, so its access answer tells whether the session is X11.
function useWithoutX11(active: boolean): boolean {
  const [without, setWithout] = useState(false);
  useEffect(() => {
    if (!active) return;
    let current = true;
    backend.accessibilityStatus().then(
      (status) => current && setWithout(status !== "granted"),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [active]);
  return without;
}

export function ShortcutsTab({ active }: { active: boolean }) {
  const texts = useTexts();
  const { shortcuts, nativeLanguage, languages, platform, update } = useAppStore(
    useShallow((s) => ({
      shortcuts: s.settings.shortcuts,
      nativeLanguage: s.settings.nativeLanguage,
      languages: s.languages,
      platform: s.platform,
      update: s.update,
    })),
  );
  const macos = platform === "macos";
  const withoutX11 = useWithoutX11(active && !macos);
  // The other shortcut as it stands when this one changes.
  const change = (key: keyof Shortcuts) => (value: string) =>
    void update({ shortcuts: { ...useAppStore.getState().settings.shortcuts, [key]: value } });

  return (
    <>
      <Section hint={texts.shortcutsHint}>
        <RecorderRow label={texts.shortcutToggle} value={shortcuts.toggleWindow} onChange={change("toggleWindow")} />
        <RecorderRow
          label={texts.shortcutShow(languageInText(nativeLanguage, languages))}
          value={shortcuts.showSelection}
          onChange={change("showSelection")}
        />
        {macos && <AccessibilityRow active={active} />}
      </Section>
      {withoutX11 && <p className="-mt-3 text-sm text-fg-muted">{texts.shortcutsNeedX11}</p>}
    </>
  );
}
