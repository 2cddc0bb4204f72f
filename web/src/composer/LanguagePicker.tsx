// At the bottom left of the message box: the user's language, changed from a
// menu. The focus goes back to the box, not to this button.
import { Languages } from "lucide-react";
import { useId } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAppStore } from "../stores/app";
import { focusMessageBox } from "../sidebar/sidebarState";
import { languageName, useTexts } from "../texts/useTexts";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuLabel,
  DropdownMenuRadioGroup,
  DropdownMenuRadioItem,
  DropdownMenuTrigger,
} from "../ui";

export function LanguagePicker() {
  const t = useTexts();
  const purpose = useId();
  const shown = useId();
  const { nativeLanguage, aiLanguage, languages, update } = useAppStore(
    useShallow((s) => ({
      nativeLanguage: s.settings.nativeLanguage,
      aiLanguage: s.settings.aiLanguage,
      languages: s.languages,
      update: s.update,
    })),
  );
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger
        // Named for what it is, then the languages it shows: the name holds
        // the visible words, as speech control needs.
        aria-labelledby={`${purpose} ${shown}`}
        title={t.myLanguage}
        // A mouse press leaves the focus in the box.
        onMouseDown={(event) => event.preventDefault()}
        className="inline-flex h-7 items-center gap-1.5 rounded-md px-2 text-xs text-fg-muted hover:bg-surface-muted hover:text-fg [&_svg]:size-3.5"
      >
        <Languages aria-hidden />
        <span id={purpose} className="sr-only">
          {t.myLanguage}
        </span>
        {/* The arrow is text, so that what is shown and what is read agree. */}
        <span id={shown}>{`${languageName(nativeLanguage, languages)} → ${languageName(aiLanguage, languages)}`}</span>
      </DropdownMenuTrigger>
      <DropdownMenuContent
        side="top"
        align="start"
        className="max-h-80 min-w-48 overflow-y-auto"
        onCloseAutoFocus={(event) => {
          event.preventDefault();
          focusMessageBox();
        }}
      >
        <DropdownMenuLabel>{t.myLanguage}</DropdownMenuLabel>
        <DropdownMenuRadioGroup value={nativeLanguage} onValueChange={(code) => void update({ nativeLanguage: code })}>
          {languages
            .filter((language) => language.code !== aiLanguage)
            .map((language) => (
              <DropdownMenuRadioItem key={language.code} value={language.code}>
                <span>{language.nativeName}</span>
                {language.englishName !== language.nativeName && (
                  <span className="ml-auto pl-3 text-xs text-fg-muted">{language.englishName}</span>
                )}
              </DropdownMenuRadioItem>
            ))}
        </DropdownMenuRadioGroup>
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
