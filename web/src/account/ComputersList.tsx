// The computers signed in to the account; any but this one can be signed out.
import { useCallback, useEffect, useState } from "react";
import { Laptop, Monitor } from "lucide-react";
import { backend, type DeviceView } from "../backend";
import { useAppStore } from "../stores/app";
import { useTexts } from "../texts/useTexts";
import { Button } from "../ui";
import { longDate } from "./longDate";

export function ComputersList({ active }: { active: boolean }) {
  const texts = useTexts();
  const language = useAppStore((s) => s.interfaceLanguage);
  const [devices, setDevices] = useState<DeviceView[]>([]);

  const list = useCallback(async () => {
    try {
      setDevices(await backend.devices());
    } catch {
      setDevices([]);
    }
  }, []);

  useEffect(() => {
    if (active) void list();
  }, [active, list]);

  const remove = async (id: string) => {
    try {
      await backend.removeDevice(id);
    } catch {
      // Listed again either way: the list shows what the service has.
    }
    await list();
  };

  return (
    <section className="mt-6">
      <h3 className="mb-2 text-sm font-medium text-fg-muted">{texts.sectionDevices}</h3>
      <ul className="divide-y divide-line rounded-lg border border-line bg-surface">
        {devices.map((device) => {
          const Icon = device.platform === "macos" ? Laptop : Monitor;
          return (
            <li key={device.id} className="flex items-center gap-3 px-4 py-3" data-device={device.id}>
              <Icon className="size-5 shrink-0 text-fg-muted" aria-hidden />
              <div className="min-w-0 flex-1">
                <div className="truncate text-sm">{device.name}</div>
                <div className="text-xs text-fg-muted">
                  {device.current ? texts.thisComputer : texts.lastUsed(longDate(device.lastSeenAt, language))}
                </div>
              </div>
              {!device.current && (
                <Button size="sm" onClick={() => void remove(device.id)}>
                  {texts.signOutDevice}
                </Button>
              )}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
