// "Help & support" while a saved sign-in cannot be checked: the service is
// out of reach, which neither the chat nor the signed-out form can mend.
import { useState } from "react";
import type { CommandError } from "../backend";
import { useAppStore } from "../stores/app";
import { errorText } from "../texts/errorText";
import { useTexts } from "../texts/useTexts";
import { PHRASED_CLASS, Phrased } from "../texts/Phrased";
import { Button, cx } from "../ui";
import { Spinner } from "./Spinner";

export function SupportUnreachable({ failure }: { failure: CommandError }) {
  const t = useTexts();
  const japanese = useAppStore((state) => state.interfaceLanguage === "ja");
  const [trying, setTrying] = useState(false);
  const tryAgain = async () => {
    setTrying(true);
    try {
      await useAppStore.getState().refreshAccount();
    } finally {
      setTrying(false);
    }
  };
  return (
    <div data-support-unreachable className="flex flex-col items-start gap-3 text-sm">
      <p className={cx("text-fg-muted select-text", japanese && PHRASED_CLASS)}>
        {japanese ? <Phrased text={errorText(t, failure)} /> : errorText(t, failure)}
      </p>
      <Button size="sm" onClick={() => void tryAgain()} disabled={trying}>
        {trying && <Spinner />}
        {t.tryAgain}
      </Button>
    </div>
  );
}
