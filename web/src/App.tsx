// The interface mounts here; its screens arrive with their own work.
export function App() {
  return null;
}
