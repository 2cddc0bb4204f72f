// The "Turn on" link beside a line that says following is off.
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";

export function TurnOnFollowing() {
  const texts = useTexts();
  return (
    <button
      type="button"
      onClick={() => void useAppStore.getState().update({ followsSessions: true })}
      className="text-accent underline underline-offset-2"
    >
      {texts.turnOn}
    </button>
  );
}
