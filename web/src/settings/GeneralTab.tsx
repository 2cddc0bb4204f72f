// Languages, following the agents' sessions, copying, the window, and usage.
import { useId } from "react";
import { TriangleAlert } from "lucide-react";
import { useShallow } from "zustand/react/shallow";
import type { Language } from "../backend/types";
import { useAppStore } from "../stores/app";
import { languageInText, languageName, useTexts } from "../texts/useTexts";
import { Select, Switch } from "../ui";
import { Row, Section } from "./Page";
import { UsageSection } from "./UsageSection";
import { Words } from "../texts/Words";

// The interface languages offered, each named in its own language.
const interfaceLanguages: Array<[code: string, name: string | null]> = [
  ["auto", null],
  ["en", "English"],
  ["zh-Hans", "简体中文"],
  ["ja", "日本語"],
  ["ko", "한국어"],
];

const languageLabel = (language: Language) =>
  language.nativeName === language.englishName
    ? language.englishName
    : `${language.nativeName} · ${language.englishName}`;

function SwitchRow({
  label,
  hint,
  checked,
  onChange,
}: {
  label: string;
  hint?: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  const id = useId();
  return (
    <Row label={label} hint={hint} htmlFor={id}>
      <Switch id={id} checked={checked} onCheckedChange={onChange} />
    </Row>
  );
}

export function GeneralTab({ active }: { active: boolean }) {
  const texts = useTexts();
  const { settings, languages, update } = useAppStore(
    useShallow((s) => ({ settings: s.settings, languages: s.languages, update: s.update })),
  );
  const nativeId = useId();
  const interfaceId = useId();
  const nativeName = languageName(settings.nativeLanguage, languages);

  return (
    <>
      <Section title={texts.sectionLanguages} hint={texts.languagesHint}>
        <Row label={texts.myLanguage} htmlFor={nativeId}>
          <Select
            id={nativeId}
            className="w-48"
            value={settings.nativeLanguage}
            valueText={nativeName}
            options={languages.map((language) => ({ value: language.code, label: languageLabel(language) }))}
            onValueChange={(nativeLanguage) => void update({ nativeLanguage })}
          />
        </Row>
        {settings.nativeLanguage === settings.aiLanguage && (
          <div role="alert" className="flex items-center gap-2 px-4 py-2.5 text-sm text-danger">
            <TriangleAlert className="size-4 shrink-0" aria-hidden />
            <span>
              <Words text={texts.sameLanguages} />
            </span>
          </div>
        )}
        <Row label={texts.interfaceLanguage} htmlFor={interfaceId}>
          <Select
            id={interfaceId}
            className="w-48"
            value={settings.interfaceLanguage}
            options={interfaceLanguages.map(([value, name]) => ({ value, label: name ?? texts.automatic }))}
            onValueChange={(interfaceLanguage) => void update({ interfaceLanguage })}
          />
        </Row>
      </Section>

      <Section title={texts.sectionSessions} hint={texts.followsSessionsNote}>
        <SwitchRow
          label={texts.followsSessions}
          hint={texts.followsSessionsHint(languageInText(settings.nativeLanguage, languages))}
          checked={settings.followsSessions}
          onChange={(followsSessions) => void update({ followsSessions })}
        />
      </Section>

      <Section title={texts.sectionConversation}>
        <SwitchRow
          label={texts.copiesTranslation(languageInText(settings.aiLanguage, languages))}
          checked={settings.copiesTranslation}
          onChange={(copiesTranslation) => void update({ copiesTranslation })}
        />
      </Section>

      <Section title={texts.sectionSystem}>
        <SwitchRow
          label={texts.staysOnTop}
          checked={settings.staysOnTop}
          onChange={(staysOnTop) => void update({ staysOnTop })}
        />
        <SwitchRow
          label={texts.opensAtLogin}
          checked={settings.opensAtLogin}
          onChange={(opensAtLogin) => void update({ opensAtLogin })}
        />
      </Section>

      <UsageSection active={active} />
    </>
  );
}
